#include "reading/audio_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "component/component_error.h"
#include "container/checked_math.h"
#include "reading/audio_block_decoder.h"

namespace zep {
namespace {

// trunc(value) as a 64-bit count, saturating where a double holds more than 64 bits can.
std::int64_t TruncatedCount(double value) {
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t CarriedValues(const AudioCarryOver& carry) {
    return carry.buffer ? carry.values : 0;
}

// Keeps count values of source as the new carry-over.
bool KeepCarryOver(AudioCarryOver& carry, const std::int16_t* source, std::size_t count) {
    carry.Clear();
    if (count == 0) return true;
    HeapBuffer buffer(count * 2 + 1024);
    if (!buffer) return false;
    std::memcpy(buffer.Get(), source, count * 2);
    carry.buffer = std::move(buffer);
    carry.values = static_cast<std::uint32_t>(count);
    return true;
}

// Hands out the first count values of the carry-over; what is left stays where it is, so that small
// reads from a large block cost only what they take.
void ConsumeCarryOver(AudioCarryOver& carry, std::size_t count) {
    if (count >= carry.values) {
        carry.Clear();
        return;
    }
    carry.start += static_cast<std::uint32_t>(count);
    carry.values -= static_cast<std::uint32_t>(count);
}

}  // namespace

std::int64_t InterleavedAudioFrames(std::int64_t interleavingRate, double frameRate,
                                    std::uint32_t sampleRate, std::int64_t videoFrame,
                                    std::int64_t audioSample) {
    const double inverseRate = 1.0 / frameRate;
    const std::int64_t groupEnd = videoFrame / interleavingRate + 1;
    // Every factor is positive here (the video frame and the rate are); the product saturates.
    const double groupSamples = static_cast<double>(SaturatingMul(
        SaturatingMul(static_cast<std::uint64_t>(std::max<std::int64_t>(groupEnd, 0)), sampleRate),
        static_cast<std::uint64_t>(interleavingRate)));
    const std::int64_t frames =
        TruncatedCount(groupSamples * inverseRate - static_cast<double>(audioSample));
    if (frames >= 0) return frames;
    const std::uint32_t group = static_cast<std::uint32_t>(interleavingRate) * sampleRate;
    return TruncatedCount(static_cast<double>(group) * inverseRate);
}

std::int64_t DeliveredAudioSample(const ReadingSession& session, LONG outputRate,
                                  LONG outputChannels) {
    const TrackInfo* track = session.AudioTrack();
    if (!track) return 0;
    const auto cursor = static_cast<std::int64_t>(track->cursor.currentSample);
    const std::int64_t carried = CarriedValues(session.audioCarryOver);
    if (carried == 0 || outputRate <= 0 || outputChannels <= 0) return cursor;
    const double waiting = static_cast<double>(carried / outputChannels) *
                           track->waveFormat.samplesPerSec / outputRate;
    return std::max<std::int64_t>(cursor - static_cast<std::int64_t>(waiting + 0.5), 0);
}

HRESULT GatherAudio(ReadingSession& session, codecs::AudioCodecComponent* codec,
                    std::int64_t frames, LONG outputChannels, std::vector<std::int16_t>& out,
                    std::int64_t samplesPerRead) {
    out.clear();
    AudioCarryOver& carry = session.audioCarryOver;
    const TrackInfo* track = session.AudioTrack();
    if (!track || frames < 0) return S_OK;
    // The blocks come at the output format, so a frame holds the output's channels.
    const std::uint32_t channels = outputChannels > 0
                                       ? static_cast<std::uint32_t>(outputChannels)
                                       : std::max<std::uint32_t>(track->waveFormat.channels, 1);
    const std::int64_t carriedValues = CarriedValues(carry);
    const auto* carried =
        carriedValues > 0 ? reinterpret_cast<const std::int16_t*>(carry.buffer.Get()) + carry.start
                          : nullptr;

    if (frames == 0) {
        if (carriedValues > 0) {
            out.assign(carried, carried + carriedValues);
            carry.Clear();
            return S_OK;
        }
        AudioBlock block;
        if (HRESULT hr = DecodeAudioBlock(session, codec, samplesPerRead, block); FAILED(hr))
            return hr;
        out = std::move(block.samples);
        return S_OK;
    }

    const std::int64_t wanted = frames > std::numeric_limits<std::int64_t>::max() / channels
                                    ? std::numeric_limits<std::int64_t>::max()
                                    : frames * channels;
    if (wanted <= carriedValues) {
        out.assign(carried, carried + wanted);
        ConsumeCarryOver(carry, static_cast<std::size_t>(wanted));
        return S_OK;
    }

    out.assign(carried, carried + carriedValues);
    carry.Clear();
    for (;;) {
        AudioBlock block;
        if (HRESULT hr = DecodeAudioBlock(session, codec, samplesPerRead, block); FAILED(hr)) {
            out.clear();
            return hr;
        }
        if (block.samples.empty()) {
            // Coded bytes the codec keeps for later give nothing yet; only a read that found
            // nothing (the end of the media) or a failed conversion ends the array early.
            if (block.converted && block.bytesRead > 0) continue;
            break;
        }
        const std::size_t missing =
            static_cast<std::size_t>(wanted - static_cast<std::int64_t>(out.size()));
        if (block.samples.size() < missing) {
            out.insert(out.end(), block.samples.begin(), block.samples.end());
            continue;
        }
        out.insert(out.end(), block.samples.begin(),
                   block.samples.begin() + static_cast<std::ptrdiff_t>(missing));
        if (!KeepCarryOver(carry, block.samples.data() + missing, block.samples.size() - missing)) {
            out.clear();
            return RaiseComponentError(ComponentError::kMemory);
        }
        break;
    }
    return S_OK;
}

}  // namespace zep
