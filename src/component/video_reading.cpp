#include "video_reading.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "container/four_cc.h"
#include "platform/safe_array.h"
#include "track_access.h"

namespace zep {
namespace {

// Room a decoder may use beyond the picture itself in a scratch store.
constexpr std::size_t kScratchSlack = 4096;

// Brings a decoded bottom-up picture of width x height (rows of width x 4 bytes, in a store the
// caller owns and that may be changed) to the host's size. The width is cut to a multiple of 4
// first, moving the rows together in place; then the picture is resized into the host frame by the
// resizing mode and copied out to hostPixels without row padding.
void ResizeOut(ComponentState& state, std::uint8_t* picture, std::int32_t width,
               std::int32_t height, BYTE* hostPixels) {
    const std::int32_t packedWidth = width / 4 * 4;
    if (packedWidth != width) {
        const std::size_t from = std::size_t(width) * 4;
        const std::size_t to = std::size_t(packedWidth) * 4;
        for (std::int32_t row = 1; row < height; ++row)
            std::memmove(picture + row * to, picture + row * from, to);
    }
    state.movieFrame.Attach(picture, packedWidth, height, 32);

    media::FrameBuffer& host = state.hostFrame;
    const std::size_t hostRowBytes = std::size_t(host.width) * 4;
    auto resize = [&](media::FrameBuffer& destination) {
        if (state.resizingMode == 1) {
            destination.ResizeBilinear(0, 0, host.width, host.height, state.movieFrame, 0.0, 0.0,
                                       packedWidth, height);
        } else {
            destination.ResizeNearest(0, 0, host.width, host.height, state.movieFrame, 0.0, 0.0,
                                      packedWidth, height);
        }
    };
    if (std::size_t(host.stride) == hostRowBytes) {
        // Rows without padding: the host's array has the host frame's layout, so the picture is
        // resized straight into it.
        media::FrameBuffer view = host;
        view.pixels = hostPixels;
        resize(view);
    } else if (host.pixels) {
        resize(host);
        for (std::int32_t row = 0; row < host.height; ++row)
            std::memcpy(hostPixels + row * hostRowBytes,
                        host.pixels + std::size_t(row) * host.stride, hostRowBytes);
    }
    // The store belongs to the decoder's output or the scratch picture; the frame keeps no pointer.
    state.movieFrame.pixels = nullptr;
}

// "mp4v": the codec component decodes into an array of its own, at the size it reports afterwards.
bool DecodeMpeg4(ComponentState& state, TrackInfo& track, std::uint32_t size, BYTE* hostPixels) {
    codecs::VideoCodecComponent* codec = state.videoCodec.Get();
    if (!codec) return false;
    SafeArrayPtr input(SafeArrayCreateVector(VT_UI1, 0, size));
    if (!input) return false;
    {
        SafeArrayData bytes(input.Get());
        if (!bytes.Get()) return false;
        if (state.movie.Read(state.videoTrack, std::span(bytes.As<std::uint8_t>(), size), size) <
            size)
            return false;
    }
    SafeArrayPtr picture;
    if (FAILED(codec->Decode(input.Get(), picture.Put())) || !picture) return false;
    const unsigned long long elements = SafeArrayElementCount(picture.Get());
    if (elements == 0) return false;
    LONG width = 0;
    LONG height = 0;
    if (FAILED(codec->get_Width(&width)) || FAILED(codec->get_Height(&height)) || width < 1 ||
        height < 1)
        return false;
    track.videoFormat.width = static_cast<std::uint32_t>(width);
    track.videoFormat.height = static_cast<std::uint32_t>(height);
    const unsigned long long pictureBytes = static_cast<unsigned long long>(width) * height * 4;
    if (elements < pictureBytes || picture.Get()->cbElements != 1) return false;
    if (!hostPixels) return true;
    SafeArrayData pixels(picture.Get());
    if (!pixels.Get()) return false;
    if (width == state.hostWidth && height == state.hostHeight) {
        std::memcpy(hostPixels, pixels.Get(), static_cast<std::size_t>(pictureBytes));
    } else {
        ResizeOut(state, pixels.As<std::uint8_t>(), width, height, hostPixels);
    }
    return true;
}

// Every other coding: the QuickTime bridge decodes into the host's array when the sizes agree,
// otherwise into the scratch picture.
bool DecodeThroughBridge(ComponentState& state, std::uint32_t size, BYTE* hostPixels) {
    HeapBuffer sample(std::size_t(size) * 2 + kScratchSlack);
    if (!sample) return false;
    if (state.movie.Read(state.videoTrack, std::span(sample.Get(), size), size) < size)
        return false;

    const VideoFormat& format = state.qtBridge.Format();
    const std::uint64_t pictureBytes = std::uint64_t(format.width) * format.height * 4;
    if (pictureBytes == 0 || pictureBytes > std::numeric_limits<std::int32_t>::max()) return false;
    const auto width = static_cast<std::int32_t>(format.width);
    const auto height = static_cast<std::int32_t>(format.height);
    if (hostPixels && width == state.hostWidth && height == state.hostHeight) {
        std::uint32_t capacity = static_cast<std::uint32_t>(pictureBytes);
        return state.qtBridge.Decompress(sample.Get(), size, hostPixels, &capacity);
    }
    const std::size_t scratchBytes = static_cast<std::size_t>(pictureBytes) * 2 + kScratchSlack;
    if (state.movieFramePixels.Size() < scratchBytes) {
        state.movieFramePixels.Reset();
        state.movieFramePixels = HeapBuffer(scratchBytes);
        if (!state.movieFramePixels) return false;
    }
    std::uint32_t capacity = static_cast<std::uint32_t>(state.movieFramePixels.Size());
    if (!state.qtBridge.Decompress(sample.Get(), size, state.movieFramePixels.Get(), &capacity))
        return false;
    if (hostPixels) ResizeOut(state, state.movieFramePixels.Get(), width, height, hostPixels);
    return true;
}

}  // namespace

bool ReadVideoSample(ComponentState& state, BYTE* hostPixels) {
    TrackInfo* track = MutableTrack(state.movie, state.videoTrack);
    if (!track) return false;
    const std::uint32_t size = state.movie.NextReadSize(state.videoTrack, 0);
    if (size < 3) return false;
    if (track->videoFormat.codecCode == FourCC("mp4v"))
        return DecodeMpeg4(state, *track, size, hostPixels);
    return DecodeThroughBridge(state, size, hostPixels);
}

void AdvanceVideoTo(ComponentState& state, std::int64_t target) {
    const TrackInfo* track = state.movie.Track(state.videoTrack);
    if (!track) return;
    target = std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(track->sampleTotal));
    const auto current = static_cast<std::int64_t>(track->cursor.currentSample);
    if (target == current) return;
    // Without a sync-sample table every frame is a key frame.
    const std::vector<std::uint32_t>& keys = track->syncSamples;
    const auto isKey = [&](std::int64_t frame) {
        return std::binary_search(keys.begin(), keys.end(), static_cast<std::uint32_t>(frame + 1));
    };
    if (keys.empty() || target == static_cast<std::int64_t>(track->sampleTotal) || isKey(target)) {
        state.movie.SeekFrame(state.videoTrack, target);
        return;
    }
    // Decode from the last key frame at or before target (the table holds 1-based frame numbers in
    // order), or on from the cursor when it stands between that key frame and target.
    auto after = std::upper_bound(keys.begin(), keys.end(), static_cast<std::uint32_t>(target + 1));
    std::int64_t start = after == keys.begin() ? 0 : static_cast<std::int64_t>(*(after - 1)) - 1;
    if (current > start && current < target) start = current;
    if (start != current) state.movie.SeekFrame(state.videoTrack, start);
    for (std::int64_t frame = start; frame < target; ++frame) {
        if (!ReadVideoSample(state, nullptr)) break;
    }
    if (static_cast<std::int64_t>(state.movie.Track(state.videoTrack)->cursor.currentSample) !=
        target)
        state.movie.SeekFrame(state.videoTrack, target);
}

}  // namespace zep
