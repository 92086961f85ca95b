// QuickTimeFile: video reading, seeking and skipping, and the host's picture format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "automation/quicktime_file.h"
#include "component/component_error.h"
#include "container/checked_math.h"
#include "frame_rate_mapping.h"
#include "host_picture_array.h"
#include "platform/safe_array.h"
#include "reading/audio_block_decoder.h"
#include "reading/presentation_order.h"
#include "reading/timeline_reading.h"
#include "reading/video_reading.h"

namespace zep {
namespace {

SAFEARRAY* EmptyByteArray() {
    return SafeArrayCreateVector(VT_UI1, 0, 0);
}

}  // namespace

HRESULT QuickTimeFile::ReadVideo(SAFEARRAY** Array) {
    if (!Array) return E_POINTER;
    *Array = nullptr;
    return MemberBarrier([&] {
        if (!Reading() || !state_.hasVideo || !VideoTrack()) {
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
    return MemberBarrier([&] {
        ReadingSession* reading = Reading();
        const TrackInfo* video = VideoTrack();
        if (!reading || !state_.hasVideo || !video) return S_OK;

        // End of the stream. With sound that ends before the picture, the last frames are left out.
        const std::int64_t current = HostFramePosition(*reading);
        const std::int64_t frames = HostFrameCount(*reading);
        const TrackInfo* audio = AudioTrack();
        if (current > frames - 3 && audio &&
            HostAudioDurationMs(*reading) < HostVideoDurationMs(*reading))
            return S_OK;
        if (current > frames) return S_OK;

        // pVideo carries the host's array descriptor; one that does not describe a picture of the
        // host's size is refused before anything moves or is written.
        auto* array = reinterpret_cast<SAFEARRAY*>(pVideo);
        if (!IsHostPictureArray(array, state_.hostWidth, state_.hostHeight)) return S_OK;
        SafeArrayData pixels(array);
        if (!pixels.Get()) return S_OK;

        const double trackRate = video->videoFormat.frameRate;
        if (!RatesDiffer(trackRate, state_.hostFrameRate)) {
            if (ReadHostFrame(*reading, state_, pixels.As<BYTE>())) *Result = 1;
            return S_OK;
        }

        // Another host rate: host frame k shows source frame round(k x track rate / host rate).
        const std::size_t pictureBytes =
            std::size_t(state_.hostWidth) * std::size_t(state_.hostHeight) * 4;
        HostFrameClock& clock = reading->hostClock;
        OwnedFrame& lastPicture = reading->lastHostPicture;
        const HostFramePlan plan =
            PlanHostFrame(clock, trackRate, state_.hostFrameRate, current, frames);
        if (plan.repeat && lastPicture.Bytes() == pictureBytes) {
            std::memcpy(pixels.Get(), lastPicture.Pixels(), pictureBytes);
            clock.hostFrame = plan.hostFrame;
            *Result = 1;
            return S_OK;
        }
        AdvanceHostTo(*reading, state_, plan.sourceFrame);
        if (!ReadHostFrame(*reading, state_, pixels.As<BYTE>())) {
            clock.Reset();
            return S_OK;
        }
        clock = {plan.hostFrame, plan.sourceFrame};
        // Above the track's rate the same picture is due again: keep a copy of it.
        if (trackRate < state_.hostFrameRate) {
            if (!lastPicture.CopyPacked(pixels.As<std::uint8_t>(), state_.hostWidth,
                                        state_.hostHeight))
                lastPicture.Release();
        }
        *Result = 1;
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) {
    return MemberBarrier([&] {
        media::FrameBuffer shape;
        shape.SetGeometry(Width, Height);
        if (Width < 1 || Height < 1 || shape.imageSize <= 0 || !std::isfinite(frameRate) ||
            !(frameRate > 0))
            return RaiseInterfaceError(kIidIQuickTimeFile, "Invalid argument.", E_INVALIDARG);
        OwnedFrame frame;
        if (!frame.Allocate(Width, Height)) return RaiseComponentError(ComponentError::kMemory);
        state_.hostWidth = Width;
        state_.hostHeight = Height;
        state_.hostFrameRate = frameRate;
        state_.hostFrame = std::move(frame);
        if (ReadingSession* reading = Reading()) reading->ResetHostClock();
        return S_OK;
    });
}

HRESULT QuickTimeFile::SkipVideo(LONG nFrames) {
    return MemberBarrier([&] {
        // The frames between the key frame before the new position and the position are decoded on
        // the way, so that the next picture is whole.
        if (VideoTrack()) {
            ReadingSession& reading = *Reading();
            AdvanceHostTo(reading, state_, HostFramePosition(reading) + nFrames);
            reading.hostClock.Reset();
        }
        return S_OK;
    });
}

HRESULT QuickTimeFile::SeekToFrame(LONG framePos) {
    return MemberBarrier([&] {
        ReadingSession* reading = Reading();
        const TrackInfo* video = VideoTrack();
        if (!reading || !state_.hasVideo || !video)
            return RaiseComponentError(ComponentError::kInvalidOperation);
        if (reading->videoTimeline.Applied()) return SeekTimelineFrame(*reading, state_, framePos);
        reading->sampleUnread = false;
        reading->hostClock.Reset();
        const auto frames = static_cast<std::int64_t>(video->sampleTotal);
        const std::int64_t goal = std::min<std::int64_t>(framePos, frames);

        // The key frame to decode from, passing over sync samples that decode as inter-coded. When
        // the cursor already stands between its picture and framePos, decoding goes on from there
        // instead: the same pictures are built on the same references, with fewer frames decoded
        // and the decoder kept. The next picture is framePos's, or the one after it when
        // preparing the decoder consumes a frame, as after starting again from the key frame. A
        // decoder whose threads were set anew since it began starts again, taking them.
        std::int64_t key = KnownStartingKey(*reading, framePos);
        bool decodedOn = false;
        if (key >= 0 && reading->videoDecodedWhole && !state_.qtBridge.DecoderThreadsPending()) {
            const std::int64_t start = PresentationFrame(*video, key);
            const std::int64_t landing = goal + (reading->decoder->PrimesWithSample() ? 1 : 0);
            const std::int64_t current = reading->VideoPosition();
            if (start <= goal && start <= current && current <= landing && landing < frames)
                decodedOn = DecodeOnTo(*reading, state_, landing);
            // Stopped on the way: the walk from the key frame makes the picture, or tells why not.
            reading->sampleUnread = false;
        }
        std::int64_t target = 0;
        std::uint64_t keyTimeMs = 0;
        if (!decodedOn) {
            target = StartingPoint(*reading, state_, framePos);
            keyTimeMs = video->cursor.currentTime;
        } else {
            keyTimeMs = reading->movie.FrameTime(reading->videoTrack, key);
        }

        // The sound follows the key frame's time, scaled from the picture's length to the sound's.
        if (const TrackInfo* audio = AudioTrack()) {
            reading->audioCarryOver.Clear();
            const std::uint64_t audioTimeMs =
                MulDiv(audio->durationMs, keyTimeMs, video->durationMs);
            const double sample = std::floor(
                static_cast<double>(audioTimeMs) * audio->waveFormat.samplesPerSec * 0.001 + 0.5);
            reading->movie.SeekSample(reading->audioTrack,
                                      sample >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                                                       : static_cast<std::int64_t>(sample));
        }

        if (!decodedOn) {
            if (FAILED(reading->decoder->Prepare(reading->movie, reading->videoTrack,
                                                 reading->decodedSize)))
                return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
            reading->videoHeldBack = 0;
        }

        if (state_.audioCodec) {
            if (HRESULT hr = state_.audioCodec->SelectCoding(codecs::kCodingPcm); FAILED(hr))
                return RaiseCodecError(codecs::IID_AudioCodecComponent, hr);
            PreRollAudio(*reading, state_.audioCodec.Get());
        }
        if (decodedOn) return S_OK;

        // Forward from the key frame to framePos, one frame at a time at the track's own rate; the
        // frames are decoded and not delivered. The end of the track ends the walk.
        for (std::int64_t decoded = 0; target + decoded < goal; ++decoded) {
            if (!ReadVideoSample(*reading, state_, nullptr)) break;
        }
        // A sample on the way that the file did not give: the picture at framePos cannot be made.
        if (reading->sampleUnread) return RaiseComponentError(ComponentError::kFileFormat);
        return S_OK;
    });
}

HRESULT QuickTimeFile::Seek(LONG timePos) {
    return MemberBarrier([&] {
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
