#include "audio_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio_block_decoder.h"
#include "component/component_error.h"

namespace zep {
namespace {

// trunc(value) as a 64-bit count, saturating where a double holds more than 64 bits can.
std::int64_t TruncatedCount(double value) {
    // Only NaN differs from itself; it counts as 0.
    if (!(value == value)) return 0;
    // The bound lies just below 2^63 (about 9.223e18), so the cast at the end stays in range;
    // casting a larger double would be undefined.
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t CarriedValues(const ComponentState& state) {
    return state.audioCarryOver ? state.audioCarryOverValues : 0;
}

// Keeps count values of source as the new carry-over.
bool KeepCarryOver(ComponentState& state, const std::int16_t* source, std::size_t count,
                   std::uint32_t channels) {
    ClearAudioCarryOver(state);
    if (count == 0) return true;
    HeapBuffer buffer(count * 2 + 1024);
    if (!buffer) return false;
    std::memcpy(buffer.Get(), source, count * 2);
    state.audioCarryOver = std::move(buffer);
    state.audioCarryOverValues = static_cast<std::uint32_t>(count);
    state.audioCarryOverFrames = static_cast<std::uint32_t>(count / channels);
    return true;
}

// Hands out the first count values of the carry-over; what is left stays where it is, so that small
// reads from a large block cost only what they take.
void ConsumeCarryOver(ComponentState& state, std::size_t count, std::uint32_t channels) {
    if (count >= state.audioCarryOverValues) {
        ClearAudioCarryOver(state);
        return;
    }
    state.audioCarryOverStart += static_cast<std::uint32_t>(count);
    state.audioCarryOverValues -= static_cast<std::uint32_t>(count);
    state.audioCarryOverFrames = state.audioCarryOverValues / channels;
}

}  // namespace

std::int64_t InterleavedAudioFrames(std::int64_t interleavingRate, double frameRate,
                                    std::uint32_t sampleRate, std::int64_t videoFrame,
                                    std::int64_t audioSample) {
    const double inverseRate = 1.0 / frameRate;
    const std::int64_t groupEnd = videoFrame / interleavingRate + 1;
    std::int64_t product = 0;
    double groupSamples = 0;
    if (__builtin_mul_overflow(groupEnd, static_cast<std::int64_t>(sampleRate), &product) ||
        __builtin_mul_overflow(product, interleavingRate, &product)) {
        groupSamples =
            static_cast<double>(groupEnd) * sampleRate * static_cast<double>(interleavingRate);
    } else {
        groupSamples = static_cast<double>(product);
    }
    const std::int64_t frames =
        TruncatedCount(groupSamples * inverseRate - static_cast<double>(audioSample));
    if (frames >= 0) return frames;
    const std::uint32_t group = static_cast<std::uint32_t>(interleavingRate) * sampleRate;
    return TruncatedCount(static_cast<double>(group) * inverseRate);
}

std::int64_t DeliveredAudioSample(const ComponentState& state) {
    const TrackInfo* track = state.movie.Track(state.audioTrack);
    if (!track) return 0;
    const auto cursor = static_cast<std::int64_t>(track->cursor.currentSample);
    const std::int64_t carried = CarriedValues(state);
    if (carried == 0 || state.audioOutputRate <= 0 || state.audioOutputChannels <= 0) return cursor;
    const double waiting = static_cast<double>(carried / state.audioOutputChannels) *
                           track->waveFormat.samplesPerSec / state.audioOutputRate;
    return std::max<std::int64_t>(cursor - static_cast<std::int64_t>(waiting + 0.5), 0);
}

void ClearAudioCarryOver(ComponentState& state) {
    state.audioCarryOver.Reset();
    state.audioCarryOverFrames = 0;
    state.audioCarryOverValues = 0;
    state.audioCarryOverStart = 0;
}

HRESULT GatherAudio(ComponentState& state, std::int64_t frames, std::vector<std::int16_t>& out) {
    out.clear();
    const TrackInfo* track = state.movie.Track(state.audioTrack);
    if (!track || frames < 0) return S_OK;
    const std::uint32_t channels = std::max<std::uint32_t>(track->waveFormat.channels, 1);
    const std::int64_t carriedValues = CarriedValues(state);
    const auto* carried = carriedValues > 0
                              ? reinterpret_cast<const std::int16_t*>(state.audioCarryOver.Get()) +
                                    state.audioCarryOverStart
                              : nullptr;

    if (frames == 0) {
        if (carriedValues > 0) {
            out.assign(carried, carried + carriedValues);
            ClearAudioCarryOver(state);
            return S_OK;
        }
        AudioBlock block;
        if (HRESULT hr = DecodeAudioBlock(state, 0, block); FAILED(hr)) return hr;
        out = std::move(block.samples);
        return S_OK;
    }

    const std::int64_t wanted = frames > std::numeric_limits<std::int64_t>::max() / channels
                                    ? std::numeric_limits<std::int64_t>::max()
                                    : frames * channels;
    if (wanted <= carriedValues) {
        out.assign(carried, carried + wanted);
        ConsumeCarryOver(state, static_cast<std::size_t>(wanted), channels);
        return S_OK;
    }

    out.assign(carried, carried + carriedValues);
    ClearAudioCarryOver(state);
    for (;;) {
        AudioBlock block;
        if (HRESULT hr = DecodeAudioBlock(state, 0, block); FAILED(hr)) {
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
        if (!KeepCarryOver(state, block.samples.data() + missing, block.samples.size() - missing,
                           channels)) {
            out.clear();
            return RaiseComponentError(ComponentError::kMemory);
        }
        break;
    }
    return S_OK;
}

}  // namespace zep
