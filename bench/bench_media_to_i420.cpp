// ConvertBgraToI420 (what the encoders convert the host's pictures with) at 640x480 and 1920x1080,
// bottom row first as the encoders read them, against libyuv's ARGBToI420 of the same picture and
// the scalar reference.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>

#include "bench_media_pictures.h"
#include "media/bgra_to_i420.h"

namespace zep::media::bench {
namespace {

struct Planes {
    Planes(std::int32_t w, std::int32_t h) : picture(Picture::Yuv420(w, h)), width(w) {
        planes = {picture.data,
                  picture.data + std::size_t(w) * h,
                  picture.data + std::size_t(w) * h * 5 / 4,
                  w,
                  w / 2,
                  w / 2};
    }
    Picture picture;
    std::int32_t width;
    I420Planes planes{};
};

void Ours(benchmark::State& state, BgraToI420RowsKernel kernel) {
    const auto w = static_cast<std::int32_t>(state.range(0));
    const auto h = static_cast<std::int32_t>(state.range(1));
    Picture source = Picture::Bgra(w, h);
    Planes out(w, h);
    const std::uint8_t* top = source.data + std::size_t(h - 1) * w * 4;
    for (auto _ : state) {
        if (kernel)
            ConvertBgraToI420With(top, -w * 4, w, h, out.planes, kernel);
        else
            ConvertBgraToI420(top, -w * 4, w, h, out.planes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{w} * h);
}

void OursBgraToI420(benchmark::State& state) {
    Ours(state, nullptr);
}

void ReferenceBgraToI420(benchmark::State& state) {
    Ours(state, BgraToI420RowsScalar);
}

// libyuv's ARGB is our BGRA byte order; a negative height reads the picture bottom row first.
void LibyuvArgbToI420(benchmark::State& state) {
    const auto w = static_cast<std::int32_t>(state.range(0));
    const auto h = static_cast<std::int32_t>(state.range(1));
    Picture source = Picture::Bgra(w, h);
    Planes out(w, h);
    for (auto _ : state) {
        libyuv::ARGBToI420(source.data, w * 4, out.planes.y, w, out.planes.u, w / 2, out.planes.v,
                           w / 2, w, -h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{w} * h);
}

BENCHMARK(OursBgraToI420)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(LibyuvArgbToI420)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(ReferenceBgraToI420)->Args({640, 480});

}  // namespace
}  // namespace zep::media::bench
