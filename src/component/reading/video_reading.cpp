#include "reading/video_reading.h"

#include <algorithm>
#include <cstring>

#include "picture_resize.h"

namespace zep {
namespace {

// Brings a decoded bottom-up picture of width x height (rows of width x 4 bytes, in a store that
// may be changed) to the host's size. The width is cut to a multiple of 4 first, moving the rows
// together in place; then the picture is resized into the host frame by the resizing mode and
// copied out to hostPixels without row padding.
void ResizeOut(ComponentState& state, std::uint8_t* picture, std::int32_t width,
               std::int32_t height, BYTE* hostPixels) {
    const std::int32_t packedWidth = width / 4 * 4;
    if (packedWidth != width) {
        const std::size_t from = std::size_t(width) * 4;
        const std::size_t to = std::size_t(packedWidth) * 4;
        for (std::int32_t row = 1; row < height; ++row)
            std::memmove(picture + row * to, picture + row * from, to);
    }
    const media::FrameBuffer movieFrame = PackedPicture(picture, packedWidth, height);

    media::FrameBuffer& host = state.hostFrame.Frame();
    const std::size_t hostRowBytes = std::size_t(host.width) * 4;
    if (std::size_t(host.stride) == hostRowBytes) {
        // Rows without padding: the host's array has the host frame's layout, so the picture is
        // resized straight into it.
        media::FrameBuffer view = host;
        view.pixels = hostPixels;
        ResizeWhole(view, movieFrame, state.resizingMode);
    } else if (host.pixels) {
        ResizeWhole(host, movieFrame, state.resizingMode);
        for (std::int32_t row = 0; row < host.height; ++row)
            std::memcpy(hostPixels + row * hostRowBytes,
                        host.pixels + std::size_t(row) * host.stride, hostRowBytes);
    }
}

// Hands the decoded picture (bottom row first, packed) to the host turned as the session turns
// its pictures: straight into hostPixels when the turned picture has the host's size, otherwise
// turned into the session's store and resized from there.
void TurnOut(ReadingSession& session, ComponentState& state, const DecodedPicture& picture,
             BYTE* hostPixels) {
    const bool swaps = session.turn.SwapsSides();
    const std::int32_t width = swaps ? picture.height : picture.width;
    const std::int32_t height = swaps ? picture.width : picture.height;
    if (width == state.hostWidth && height == state.hostHeight) {
        media::TurnPicture(session.turn, picture.pixels, picture.width, picture.height, hostPixels);
        return;
    }
    if (!session.turned.Fit(width, height, OwnedFrame::Rows::kPacked)) return;
    media::TurnPicture(session.turn, picture.pixels, picture.width, picture.height,
                       session.turned.Pixels());
    ResizeOut(state, session.turned.Pixels(), width, height, hostPixels);
}

}  // namespace

bool ReadVideoSample(ReadingSession& session, ComponentState& state, BYTE* hostPixels,
                     bool* intra) {
    const TrackInfo* track = session.VideoTrack();
    if (!track || !session.decoder) return false;
    // A turned picture is decoded into the decoder's own store (a destination of no size, which
    // no picture fits) and turned from there.
    const bool turning = !session.turn.IsIdentity();
    const std::int32_t destinationWidth = turning ? 0 : state.hostWidth;
    const std::int32_t destinationHeight = turning ? 0 : state.hostHeight;
    DecodedPicture picture;
    bool decoded = false;
    // Each turn takes one sample, so the loop ends with the track.
    for (;;) {
        const std::uint32_t size = session.movie.NextReadSize(session.videoTrack, 0);
        if (size == 0 && session.videoHeldBack > 0) {
            decoded =
                session.decoder->Drain(hostPixels, destinationWidth, destinationHeight, picture);
            if (!decoded) {
                // Every picture is out: the cursor at the end is the position.
                session.videoHeldBack = 0;
                session.videoPresentationShift = 0;
                return false;
            }
            --session.videoHeldBack;
            break;
        }
        if (size < 3) return false;
        const std::span<std::uint8_t> sample = session.decoder->SampleBuffer(size);
        if (sample.size() < size) return false;
        const auto at = static_cast<std::int64_t>(track->cursor.currentSample);
        if (session.movie.Read(session.videoTrack, sample, size) < size) {
            session.sampleUnread = true;
            return false;
        }
        decoded = session.decoder->Decode(size, at, hostPixels, destinationWidth, destinationHeight,
                                          picture);
        if (decoded || !picture.heldBack) break;
        ++session.videoHeldBack;
    }
    if (intra) *intra = picture.intra;
    if (picture.width > 0 && picture.height > 0) {
        session.decodedSize = {static_cast<std::uint32_t>(picture.width),
                               static_cast<std::uint32_t>(picture.height)};
    }
    if (!decoded) return false;
    if (hostPixels && !picture.delivered && picture.pixels) {
        if (turning) {
            TurnOut(session, state, picture, hostPixels);
        } else {
            ResizeOut(state, picture.pixels, picture.width, picture.height, hostPixels);
        }
    }
    return true;
}

void RestartVideoAt(ReadingSession& session, std::int64_t frame) {
    session.movie.SeekFrame(session.videoTrack, frame);
    session.videoHeldBack = 0;
    session.videoPresentationShift = 0;
    session.videoDecodedWhole = false;
    if (session.decoder) session.decoder->Restart();
}

namespace {

// The walk back from the last key frame at or before frame to the one decoding starts from: the
// first whose picture is shown at or before frame and is intra-coded as the decoder reports it
// (0 when none is). A key frame of an open group of pictures is shown after pictures decoded later,
// so it starts frame only when it is shown at or before it. With state, a sync sample the walk has
// not met before is decoded to learn its picture's type (remembered in the session; one that
// decodes to nothing is taken as it is); without it, the walk answers -1 at such a sync sample.
std::int64_t WalkToStartingKey(ReadingSession& session, ComponentState* state, std::int64_t frame) {
    const KeyFrames& keys = session.keyFrames;
    std::int64_t key = keys.AtOrBefore(frame);
    const TrackInfo* track = session.VideoTrack();
    if (!track) return key;
    const bool typed = session.decoder && session.decoder->ReportsPictureTypes();
    while (key > 0) {
        if (PresentationFrame(*track, key) > frame) {
            key = keys.AtOrBefore(key - 1);
            continue;
        }
        if (!typed || session.intraKeys.count(key)) break;
        if (!session.interCodedKeys.count(key)) {
            if (!state) return -1;
            RestartVideoAt(session, key);
            bool intra = true;
            const bool decoded = ReadVideoSample(session, *state, nullptr, &intra);
            if (decoded && intra) session.intraKeys.insert(key);
            if (!decoded || intra) break;
            session.interCodedKeys.insert(key);
        }
        key = keys.AtOrBefore(key - 1);
    }
    return key;
}

}  // namespace

std::int64_t StartingPoint(ReadingSession& session, ComponentState& state, std::int64_t frame) {
    const std::int64_t key = WalkToStartingKey(session, &state, frame);
    const TrackInfo* track = session.VideoTrack();
    if (!track) return key;
    RestartVideoAt(session, key);
    session.videoDecodedWhole = true;
    // The decoder drops the pictures of the group before key that refer to pictures before it,
    // so the first picture it hands out is key's.
    session.videoPresentationShift = PresentationFrame(*track, key) - key;
    return key + session.videoPresentationShift;
}

std::int64_t KnownStartingKey(ReadingSession& session, std::int64_t frame) {
    return WalkToStartingKey(session, nullptr, frame);
}

bool DecodeOnTo(ReadingSession& session, ComponentState& state, std::int64_t landing) {
    for (std::int64_t at = session.VideoPosition(); at < landing; ++at) {
        if (!ReadVideoSample(session, state, nullptr) || session.VideoPosition() != at + 1)
            return false;
    }
    return session.VideoPosition() == landing;
}

void AdvanceVideoTo(ReadingSession& session, ComponentState& state, std::int64_t target) {
    const TrackInfo* track = session.VideoTrack();
    if (!track) return;
    const auto frames = static_cast<std::int64_t>(track->sampleTotal);
    target = std::clamp<std::int64_t>(target, 0, frames);
    const std::int64_t current = session.VideoPosition();
    if (target == current) return;
    if (target == frames) {
        RestartVideoAt(session, target);
        return;
    }
    // Decode from the last key frame at or before target that really starts a picture sequence,
    // or on from the cursor when it stands between the key frame and target.
    const std::int64_t key = session.keyFrames.AtOrBefore(target);
    std::int64_t start = current;
    if (!(current > key && current < target)) start = StartingPoint(session, state, target);
    for (std::int64_t frame = start; frame < target; ++frame) {
        if (!ReadVideoSample(session, state, nullptr)) break;
    }
    if (session.VideoPosition() != target) RestartVideoAt(session, target);
}

}  // namespace zep
