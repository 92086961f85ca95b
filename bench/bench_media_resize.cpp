// ResizeNearest and ResizeBilinear against libyuv's ARGBScale and swscale on the same BGRA
// pictures, with memcpy of the destination size as the floor.
#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstring>

#include "bench_media_pictures.h"
#include "media/resize.h"

namespace zep::media::bench {
namespace {

// One resize case in pixels: source width and height, then destination width and height.
struct Sizes {
    std::int32_t sw, sh, dw, dh;
};

// The benchmark argument is an index into this table, so the range in ZEP_RESIZE_BENCHMARK must
// cover exactly its rows. The first case shrinks by 1.5 in each direction, the second by exactly
// 2, and the third enlarges by 2.
constexpr Sizes kSizes[] = {{1920, 1080, 1280, 720}, {640, 480, 320, 240}, {320, 240, 640, 480}};

Sizes SizesOf(const benchmark::State& state) {
    return kSizes[state.range(0)];
}

// Throughput is counted in destination pixels, whatever the source size: 1920x1080->1280x720
// counts 921,600 items per iteration. The benchmarks call this after their loop, when iterations()
// holds the number that ran.
void Label(benchmark::State& state, const Sizes& s) {
    state.SetLabel(std::to_string(s.sw) + "x" + std::to_string(s.sh) + "->" + std::to_string(s.dw) +
                   "x" + std::to_string(s.dh));
    state.SetItemsProcessed(state.iterations() * std::int64_t{s.dw} * s.dh);
}

void OursNearest(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    Picture source = Picture::Bgra(s.sw, s.sh), destination = Picture::Bgra(s.dw, s.dh);
    for (auto _ : state) {
        destination.buffer.ResizeNearest(0, 0, s.dw, s.dh, source.buffer, 0, 0, s.sw, s.sh);
        // Makes the compiler treat the written pixels as observed, so that it cannot drop or merge
        // the repeated identical resizes.
        benchmark::ClobberMemory();
    }
    Label(state, s);
}

void OursBilinear(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    Picture source = Picture::Bgra(s.sw, s.sh), destination = Picture::Bgra(s.dw, s.dh);
    for (auto _ : state) {
        destination.buffer.ResizeBilinear(0, 0, s.dw, s.dh, source.buffer, 0, 0, s.sw, s.sh);
        benchmark::ClobberMemory();
    }
    Label(state, s);
}

// The same pictures and rectangles as OursNearest, but with the scalar kernel passed in
// explicitly.
void ReferenceNearest(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    Picture source = Picture::Bgra(s.sw, s.sh), destination = Picture::Bgra(s.dw, s.dh);
    for (auto _ : state) {
        ResizeNearestWith(destination.buffer, 0, 0, s.dw, s.dh, source.buffer, 0, 0, s.sw, s.sh,
                          ResizeNearestScalar);
        benchmark::ClobberMemory();
    }
    Label(state, s);
}

void ReferenceBilinear(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    Picture source = Picture::Bgra(s.sw, s.sh), destination = Picture::Bgra(s.dw, s.dh);
    for (auto _ : state) {
        ResizeBilinearWith(destination.buffer, 0, 0, s.dw, s.dh, source.buffer, 0, 0, s.sw, s.sh,
                           ResizeBilinearScalar);
        benchmark::ClobberMemory();
    }
    Label(state, s);
}

// Shared body of the four libyuv benchmarks. Source and destination heights are both positive, so
// the picture is scaled without being flipped.
void LibyuvScale(benchmark::State& state, libyuv::FilterMode filter) {
    const Sizes s = SizesOf(state);
    Picture source = Picture::Bgra(s.sw, s.sh), destination = Picture::Bgra(s.dw, s.dh);
    for (auto _ : state) {
        libyuv::ARGBScale(source.data, source.buffer.stride, s.sw, s.sh, destination.data,
                          destination.buffer.stride, s.dw, s.dh, filter);
        benchmark::ClobberMemory();
    }
    Label(state, s);
}

void LibyuvNearest(benchmark::State& state) {
    LibyuvScale(state, libyuv::kFilterNone);
}
void LibyuvBilinear(benchmark::State& state) {
    LibyuvScale(state, libyuv::kFilterBilinear);
}

void LibyuvSsse3Nearest(benchmark::State& state) {
    // This has to be a named object: an unnamed temporary would die at the end of its statement
    // and lift the restriction before the loop ran. The mask is global to libyuv, so the
    // destructor also restores it for the benchmarks that follow.
    const LibyuvWithoutAvx ssse3;
    LibyuvScale(state, libyuv::kFilterNone);
}

void LibyuvSsse3Bilinear(benchmark::State& state) {
    const LibyuvWithoutAvx ssse3;
    LibyuvScale(state, libyuv::kFilterBilinear);
}

void Swscale(benchmark::State& state, int flags) {
    const Sizes s = SizesOf(state);
    Picture source = Picture::Bgra(s.sw, s.sh), destination = Picture::Bgra(s.dw, s.dh);
    // The context is made once, outside the timed loop, so its set-up is not measured. ARGBScale
    // takes no context, so whatever it prepares is part of each timed call.
    SwsContext* context = sws_getContext(s.sw, s.sh, AV_PIX_FMT_BGRA, s.dw, s.dh, AV_PIX_FMT_BGRA,
                                         flags, nullptr, nullptr, nullptr);
    // Leaves before the loop, so this case is reported as an error and has no timing or label.
    if (context == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const std::uint8_t* in[1] = {source.data};
    const int inStride[1] = {source.buffer.stride};
    std::uint8_t* out[1] = {destination.data};
    const int outStride[1] = {destination.buffer.stride};
    for (auto _ : state) {
        // A single slice from row 0 with all s.sh rows, so each call produces a complete
        // destination picture.
        sws_scale(context, in, inStride, 0, s.sh, out, outStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    Label(state, s);
}

// SWS_POINT is swscale's nearest-neighbour filter, the counterpart of OursNearest.
void SwscalePoint(benchmark::State& state) {
    Swscale(state, SWS_POINT);
}
void SwscaleBilinear(benchmark::State& state) {
    Swscale(state, SWS_BILINEAR);
}

void MemcpyDestination(benchmark::State& state) {
    // A copy of the destination's bytes: from a picture of the destination's size, since an
    // enlarging row's source is smaller than what is copied.
    const Sizes s = SizesOf(state);
    Picture from = Picture::Bgra(s.dw, s.dh), destination = Picture::Bgra(s.dw, s.dh);
    const std::size_t bytes = destination.size;
    for (auto _ : state) {
        std::memcpy(destination.data, from.data, bytes);
        benchmark::ClobberMemory();
    }
    Label(state, s);
}

// DenseRange includes both ends, so each function runs three times, once per row of kSizes. The
// semicolon comes from the place of use.
#define ZEP_RESIZE_BENCHMARK(function) \
    BENCHMARK(function)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)

// Registration order is the order of the report: the memcpy floor, then the nearest group, then
// the bilinear group.
ZEP_RESIZE_BENCHMARK(MemcpyDestination);
ZEP_RESIZE_BENCHMARK(OursNearest);
ZEP_RESIZE_BENCHMARK(LibyuvNearest);
ZEP_RESIZE_BENCHMARK(LibyuvSsse3Nearest);
ZEP_RESIZE_BENCHMARK(SwscalePoint);
ZEP_RESIZE_BENCHMARK(ReferenceNearest);
ZEP_RESIZE_BENCHMARK(OursBilinear);
ZEP_RESIZE_BENCHMARK(LibyuvBilinear);
ZEP_RESIZE_BENCHMARK(LibyuvSsse3Bilinear);
ZEP_RESIZE_BENCHMARK(SwscaleBilinear);
ZEP_RESIZE_BENCHMARK(ReferenceBilinear);

}  // namespace
}  // namespace zep::media::bench
