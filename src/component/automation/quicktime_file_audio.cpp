// QuickTimeFile: audio reading, seeking and skipping, and the host's audio format.
#include <cmath>
#include <cstring>
#include <limits>

#include "automation/quicktime_file.h"
#include "coding/codec_setup.h"
#include "component/component_error.h"
#include "platform/safe_array.h"
#include "reading/audio_block_decoder.h"
#include "reading/audio_reading.h"
#include "reading/timeline_reading.h"

namespace zep {
namespace {

// A one-dimensional array of 16-bit values holding samples; null when it cannot be made.
SAFEARRAY* SampleArray(const std::vector<std::int16_t>& samples) {
    // SafeArrayCreateVector counts its elements in a ULONG. A longer vector would have its count
    // cut short by the cast, and the copy below would run past the end of the array.
    if (samples.size() > std::numeric_limits<ULONG>::max()) return nullptr;
    SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(samples.size())));
    if (!array) return nullptr;
    // No samples still gives a valid array of zero elements, so a null result means failure and
    // nothing else.
    if (!samples.empty()) {
        SafeArrayData data(array.Get());
        if (!data.Get()) return nullptr;
        std::memcpy(data.Get(), samples.data(), samples.size() * 2);
    }
    return array.Detach();
}

}  // namespace

HRESULT QuickTimeFile::ReadAudio(LONG nSamples, SAFEARRAY** Array) {
    if (!Array) return E_POINTER;
    *Array = nullptr;
    return MemberBarrier([&] {
        std::vector<std::int16_t> samples;
        const TrackInfo* audio = AudioTrack();
        HRESULT hr = S_OK;
        // Without an open movie, a chosen audio track or the hasAudio flag, samples stays empty
        // and the host gets an empty array with S_OK.
        if (ReadingSession* reading = Reading(); reading && state_.hasAudio && audio) {
            std::int64_t frames = nSamples;
            const TrackInfo* video = VideoTrack();
            // With interleaving on and a known picture rate, the amount is worked out from the
            // rates and the current frame and sample positions, and nSamples no longer counts.
            if (state_.interleavingRate > 0 && video && video->videoFormat.frameRate > 0) {
                frames = InterleavedAudioFrames(
                    state_.interleavingRate, video->videoFormat.frameRate,
                    audio->waveFormat.samplesPerSec, HostFramePosition(*reading),
                    reading->audioTimeline.Applied()
                        ? HostSamplePosition(*reading)
                        : DeliveredAudioSample(*reading, state_.audioOutputRate,
                                               state_.audioOutputChannels));
            }
            hr = GatherHostAudio(*reading, state_.audioCodec.Get(), frames, state_.audioOutputRate,
                                 state_.audioOutputChannels, samples);
            // A failed read hands over no partial sound: the host gets an empty array together
            // with the failing result.
            if (FAILED(hr)) samples.clear();
        }
        *Array = SampleArray(samples);
        if (!*Array) return RaiseComponentError(ComponentError::kMemory);
        return hr;
    });
}

HRESULT QuickTimeFile::SeekToSample(LONG samplePos) {
    return MemberBarrier([&] {
        ReadingSession* reading = Reading();
        const TrackInfo* audio = AudioTrack();
        if (!reading || !state_.hasAudio || !audio || audio->waveFormat.samplesPerSec == 0)
            return RaiseComponentError(ComponentError::kInvalidOperation);
        if (reading->audioTimeline.Applied()) {
            // On the timeline: the media follows when the sound is read; the pictures follow
            // the time.
            MoveHostAudioTo(*reading, samplePos);
            if (const TrackInfo* video = VideoTrack()) {
                // Milliseconds times frames per second times 0.001 gives frames, rounded down to
                // the picture showing at that time: 1500 ms at 25 frames per second is 37.5, so
                // frame 37.
                double frame = std::floor(static_cast<double>(HostAudioTimeMs(*reading)) *
                                          video->videoFormat.frameRate * 0.001);
                // Converting a NaN, an infinity or a value beyond LONG to an integer is undefined,
                // so such frames are replaced by 0 or held at the largest LONG before the cast.
                if (!std::isfinite(frame) || frame < 0) frame = 0;
                if (frame > std::numeric_limits<LONG>::max())
                    frame = std::numeric_limits<LONG>::max();
                return SeekToFrame(static_cast<LONG>(frame));
            }
            return S_OK;
        }
        reading->movie.SeekSample(reading->audioTrack, samplePos);
        reading->audioCarryOver.Clear();
        if (const TrackInfo* video = VideoTrack()) {
            // The time is read from the cursor only after SeekSample has moved it, so the pictures
            // go to where the sound landed. SeekToFrame's result then becomes the result of the
            // whole call.
            double frame = std::floor(static_cast<double>(AudioTrack()->cursor.currentTime) *
                                      video->videoFormat.frameRate * 0.001);
            if (!std::isfinite(frame) || frame < 0) frame = 0;
            if (frame > std::numeric_limits<LONG>::max()) frame = std::numeric_limits<LONG>::max();
            return SeekToFrame(static_cast<LONG>(frame));
        }
        // Sound alone: the decoder starts afresh at the new place, after the coding's pre-roll.
        if (state_.audioCodec) {
            // SelectCoding comes before the pre-roll; if the decoder refuses, the call fails
            // although the movie's audio position has already moved.
            if (HRESULT hr = state_.audioCodec->SelectCoding(codecs::kCodingPcm); FAILED(hr))
                return RaiseCodecError(codecs::IID_AudioCodecComponent, hr);
            PreRollAudio(*reading, state_.audioCodec.Get());
        }
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetAudioArrayFormat(LONG Frequency, LONG Channels) {
    return MemberBarrier([&] {
        if (Reading() && state_.audioCodec) {
            // The decoder is asked before anything is stored, so a refused format leaves the
            // previous rate and channels in force. Without a decoder or a movie being read, the
            // values are stored unchecked, and the next OpenMovie or CloseMovie replaces them.
            if (HRESULT hr = SetOutputPcm(state_, Frequency, Channels); FAILED(hr)) return hr;
        }
        state_.audioOutputRate = Frequency;
        state_.audioOutputChannels = Channels;
        return S_OK;
    });
}

HRESULT QuickTimeFile::SkipAudio(LONG nSamples) {
    return MemberBarrier([&] {
        // A zero or negative count, or no audio track, is no error: nothing moves and the answer
        // is S_OK.
        if (const TrackInfo* audio = AudioTrack(); audio && nSamples > 0) {
            ReadingSession& reading = *Reading();
            if (reading.audioTimeline.Applied()) {
                MoveHostAudioTo(reading, HostSamplePosition(reading) + nSamples);
                return S_OK;
            }
            // The skip is relative to the track's cursor and added in 64 bits: from sample 48000,
            // skipping 1024 seeks to 49024.
            reading.movie.SeekSample(
                reading.audioTrack,
                static_cast<std::int64_t>(audio->cursor.currentSample) + nSamples);
        }
        return S_OK;
    });
}

}  // namespace zep
