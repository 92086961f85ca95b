// QuickTimeFile: video reading, seeking and skipping, and the host's picture format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio_reading.h"
#include "com_barrier.h"
#include "component/component_error.h"
#include "frame_rate_mapping.h"
#include "host_picture_array.h"
#include "platform/safe_array.h"
#include "quicktime_file.h"
#include "track_access.h"
#include "video_decoder.h"
#include "video_reading.h"

namespace zep {
namespace {

SAFEARRAY* EmptyByteArray() {
    return SafeArrayCreateVector(VT_UI1, 0, 0);
}

// The frame SeekToFrame decodes forward from: the key frame at or before framePos, read from the
// sync-sample table (1-based frame numbers); framePos itself when every frame is a key frame.
std::int64_t KeyFrameBefore(const std::vector<std::uint32_t>& keys, std::int64_t framePos) {
    std::int64_t target = framePos;
    if (keys.size() == 1) {
        target = static_cast<std::int64_t>(keys.front()) - 1;
    } else if (keys.size() > 1) {
        const auto exceeds = std::find_if(keys.begin(), keys.end(), [&](std::uint32_t key) {
            return static_cast<std::int64_t>(key) - 1 > framePos;
        });
        if (exceeds == keys.end()) {
            target = static_cast<std::int64_t>(keys.back()) - 1;
        } else {
            target = exceeds == keys.begin() ? 0 : static_cast<std::int64_t>(*(exceeds - 1)) - 1;
        }
    }
    return std::max<std::int64_t>(target, 0);
}

}  // namespace

HRESULT QuickTimeFile::ReadVideo(SAFEARRAY** Array) {
    if (!Array) return E_POINTER;
    *Array = nullptr;
    return ExceptionBarrier([&] {
        if (state_.mode != kModeReading || !state_.hasVideo || !VideoTrack()) {
            *Array = EmptyByteArray();
            return *Array ? S_OK : RaiseComponentError(ComponentError::kMemory);
        }
        SafeArrayPtr picture(CreateHostPictureArray(state_.hostWidth, state_.hostHeight));
        if (!picture) return RaiseComponentError(ComponentError::kMemory);
        VARIANT_BOOL delivered = VARIANT_FALSE;
        const HRESULT hr = ReadVideoFast(reinterpret_cast<BYTE*>(picture.Get()), &delivered);
        if (FAILED(hr) || !delivered) {
            picture.Reset();
            *Array = EmptyByteArray();
            return RaiseComponentError(ComponentError::kFileFormat);
        }
        *Array = picture.Detach();
        return S_OK;
    });
}

HRESULT QuickTimeFile::ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) {
    if (!Result) return E_POINTER;
    *Result = VARIANT_FALSE;
    return ExceptionBarrier([&] {
        const TrackInfo* video = VideoTrack();
        if (state_.mode != kModeReading || !state_.hasVideo || !video) return S_OK;

        // End of the stream. With sound that ends before the picture, the last frames are left out.
        const auto current = static_cast<std::int64_t>(video->cursor.currentSample);
        const auto frames = static_cast<std::int64_t>(video->sampleTotal);
        const TrackInfo* audio = AudioTrack();
        if (current > frames - 3 && audio && audio->durationMs < video->durationMs) return S_OK;
        if (current > frames) return S_OK;

        // pVideo carries the host's array descriptor; one that does not describe a picture of the
        // host's size is refused before anything moves or is written.
        auto* array = reinterpret_cast<SAFEARRAY*>(pVideo);
        if (!IsHostPictureArray(array, state_.hostWidth, state_.hostHeight)) return S_OK;
        SafeArrayData pixels(array);
        if (!pixels.Get()) return S_OK;

        const double trackRate = video->videoFormat.frameRate;
        if (!RatesDiffer(trackRate, state_.hostFrameRate)) {
            if (ReadVideoSample(state_, pixels.As<BYTE>())) *Result = 1;
            return S_OK;
        }

        // Another host rate: host frame k shows source frame round(k x track rate / host rate).
        const std::size_t pictureBytes =
            std::size_t(state_.hostWidth) * std::size_t(state_.hostHeight) * 4;
        const HostFramePlan plan =
            PlanHostFrame(state_.hostClock, trackRate, state_.hostFrameRate, current, frames);
        if (plan.repeat && state_.lastHostPicture.Size() == pictureBytes) {
            std::memcpy(pixels.Get(), state_.lastHostPicture.Get(), pictureBytes);
            state_.hostClock.hostFrame = plan.hostFrame;
            *Result = 1;
            return S_OK;
        }
        AdvanceVideoTo(state_, plan.sourceFrame);
        if (!ReadVideoSample(state_, pixels.As<BYTE>())) {
            state_.hostClock.Reset();
            return S_OK;
        }
        state_.hostClock = {plan.hostFrame, plan.sourceFrame};
        // Above the track's rate the same picture is due again: keep a copy of it.
        if (trackRate < state_.hostFrameRate) {
            if (state_.lastHostPicture.Size() != pictureBytes)
                state_.lastHostPicture = HeapBuffer(pictureBytes);
            if (state_.lastHostPicture)
                std::memcpy(state_.lastHostPicture.Get(), pixels.Get(), pictureBytes);
        }
        *Result = 1;
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) {
    return ExceptionBarrier([&] {
        media::FrameBuffer shape;
        shape.SetGeometry(Width, Height);
        if (Width < 1 || Height < 1 || shape.imageSize <= 0 || !std::isfinite(frameRate) ||
            !(frameRate > 0))
            return RaiseInterfaceError(kIidIQuickTimeFile, "Invalid argument.", E_INVALIDARG);
        HeapBuffer store(static_cast<std::size_t>(shape.imageSize), true);
        if (!store) return RaiseComponentError(ComponentError::kMemory);
        state_.hostWidth = Width;
        state_.hostHeight = Height;
        state_.hostFrameRate = frameRate;
        state_.hostFrame.SetGeometry(Width, Height);
        state_.hostFrame.pixels = store.Get();
        state_.hostFramePixels = std::move(store);
        state_.hostClock.Reset();
        state_.lastHostPicture.Reset();
        return S_OK;
    });
}

HRESULT QuickTimeFile::SkipVideo(LONG nFrames) {
    return ExceptionBarrier([&] {
        // The frames between the key frame before the new position and the position are decoded on
        // the way, so that the next picture is whole.
        if (const TrackInfo* video = VideoTrack()) {
            AdvanceVideoTo(state_,
                           static_cast<std::int64_t>(video->cursor.currentSample) + nFrames);
            state_.hostClock.Reset();
        }
        return S_OK;
    });
}

HRESULT QuickTimeFile::SeekToFrame(LONG framePos) {
    return ExceptionBarrier([&] {
        const TrackInfo* video = VideoTrack();
        if (state_.mode != kModeReading || !state_.hasVideo || !video)
            return RaiseComponentError(ComponentError::kInvalidOperation);

        const std::int64_t target = KeyFrameBefore(video->syncSamples, framePos);
        state_.movie.SeekFrame(state_.videoTrack, target);
        state_.hostClock.Reset();

        // The sound follows the key frame's time, scaled from the picture's length to the sound's.
        if (const TrackInfo* audio = AudioTrack()) {
            ClearAudioCarryOver(state_);
            std::uint64_t audioTimeMs = 0;
            if (video->durationMs > 0) {
                std::uint64_t product = 0;
                if (__builtin_mul_overflow(audio->durationMs, video->cursor.currentTime,
                                           &product)) {
                    audioTimeMs =
                        static_cast<std::uint64_t>(static_cast<double>(audio->durationMs) *
                                                   static_cast<double>(video->cursor.currentTime) /
                                                   static_cast<double>(video->durationMs));
                } else {
                    audioTimeMs = product / video->durationMs;
                }
            }
            const double sample = std::floor(
                static_cast<double>(audioTimeMs) * audio->waveFormat.samplesPerSec * 0.001 + 0.5);
            state_.movie.SeekSample(state_.audioTrack,
                                    sample >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                                                     : static_cast<std::int64_t>(sample));
        }

        if (PrepareVideoDecoder(state_) != S_OK)
            return RaiseComponentError(ComponentError::kVideoFormatUnsupported);

        if (state_.audioCodec) {
            if (HRESULT hr = state_.audioCodec->SelectCoding(codecs::kCodingPcm); FAILED(hr))
                return RaiseCodecError(codecs::IID_AudioCodecComponent, hr);
        }

        // Forward from the key frame to framePos, one frame at a time at the track's own rate; the
        // frames are decoded and not delivered. The end of the track ends the walk.
        const std::int64_t frames = static_cast<std::int64_t>(VideoTrack()->sampleTotal);
        const std::int64_t goal = std::min<std::int64_t>(framePos, frames);
        for (std::int64_t decoded = 0; target + decoded < goal; ++decoded) {
            if (!ReadVideoSample(state_, nullptr)) break;
        }
        return S_OK;
    });
}

HRESULT QuickTimeFile::Seek(LONG timePos) {
    return ExceptionBarrier([&] {
        const TrackInfo* video = VideoTrack();
        const double rate = video ? video->videoFormat.frameRate : 0.0;
        double frame = std::floor(static_cast<double>(timePos) * rate * 0.001);
        if (!std::isfinite(frame)) frame = 0;
        frame = std::clamp(frame, static_cast<double>(std::numeric_limits<LONG>::min()),
                           static_cast<double>(std::numeric_limits<LONG>::max()));
        return SeekToFrame(static_cast<LONG>(frame));
    });
}

}  // namespace zep
