// ConvertFromYuv420 and ConvertFromYuy2 into 32 bits at 1920x1080 against libyuv's I420ToARGB and
// YUY2ToARGB (top row first, and bottom row first as our conversions write), with memcpy of the
// destination size as the floor.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstring>

#include "bench_media_pictures.h"
#include "media/yuv_conversion.h"

namespace zep::media::bench {
namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

void Count(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

void OursYuv420(benchmark::State& state) {
    Picture source = Picture::Yuv420(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    for (auto _ : state) {
        destination.buffer.ConvertFromYuv420(0, 0, source.buffer, 0, 0, -1, -1);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void ReferenceYuv420(benchmark::State& state) {
    Picture source = Picture::Yuv420(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    for (auto _ : state) {
        ConvertFromYuv420With(destination.buffer, 0, 0, source.buffer, 0, 0, -1, -1,
                              Yuv420RowsScalar);
        benchmark::ClobberMemory();
    }
    Count(state);
}

// libyuv's conversion of the whole picture, top row first for a positive height; a negative height
// writes it bottom row first, as ConvertFromYuv420 does, walking the rows in the same order as
// ours, upward through the source.
void LibyuvI420(benchmark::State& state, std::int32_t height) {
    Picture source = Picture::Yuv420(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    const std::uint8_t* y = source.data;
    const std::uint8_t* u = y + kWidth * kHeight;
    const std::uint8_t* v = u + kWidth * kHeight / 4;
    for (auto _ : state) {
        libyuv::I420ToARGB(y, kWidth, u, kWidth / 2, v, kWidth / 2, destination.data, kWidth * 4,
                           kWidth, height);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void LibyuvI420ToArgb(benchmark::State& state) {
    LibyuvI420(state, kHeight);
}

void LibyuvI420ToArgbBottomUp(benchmark::State& state) {
    LibyuvI420(state, -kHeight);
}

void LibyuvSsse3I420ToArgb(benchmark::State& state) {
    const LibyuvWithoutAvx ssse3;
    LibyuvI420ToArgb(state);
}

void OursYuy2(benchmark::State& state) {
    Picture source = Picture::Yuy2(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    for (auto _ : state) {
        destination.buffer.ConvertFromYuy2(0, 0, source.buffer, 0, 0, -1, -1);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void ReferenceYuy2(benchmark::State& state) {
    Picture source = Picture::Yuy2(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    for (auto _ : state) {
        ConvertFromYuy2With(destination.buffer, 0, 0, source.buffer, 0, 0, -1, -1, Yuy2RowScalar);
        benchmark::ClobberMemory();
    }
    Count(state);
}

// As LibyuvI420: a negative height writes the picture bottom row first, as ConvertFromYuy2 does.
void LibyuvYuy2(benchmark::State& state, std::int32_t height) {
    Picture source = Picture::Yuy2(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    for (auto _ : state) {
        libyuv::YUY2ToARGB(source.data, kWidth * 2, destination.data, kWidth * 4, kWidth, height);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void LibyuvYuy2ToArgb(benchmark::State& state) {
    LibyuvYuy2(state, kHeight);
}

void LibyuvYuy2ToArgbBottomUp(benchmark::State& state) {
    LibyuvYuy2(state, -kHeight);
}

void LibyuvSsse3Yuy2ToArgb(benchmark::State& state) {
    const LibyuvWithoutAvx ssse3;
    LibyuvYuy2ToArgb(state);
}

void MemcpyFrame(benchmark::State& state) {
    Picture source = Picture::Bgra(kWidth, kHeight), destination = Picture::Bgra(kWidth, kHeight);
    for (auto _ : state) {
        std::memcpy(destination.data, source.data, destination.size);
        benchmark::ClobberMemory();
    }
    Count(state);
}

BENCHMARK(MemcpyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursYuv420)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvI420ToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvI420ToArgbBottomUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvSsse3I420ToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReferenceYuv420)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursYuy2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvYuy2ToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvYuy2ToArgbBottomUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvSsse3Yuy2ToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReferenceYuy2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zep::media::bench
