#include "reading/audio_block_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "component/component_error.h"
#include "platform/safe_array.h"

namespace zep {
namespace {

// One decoded packet keeps what the listener is to hear: not the priming samples at the start of
// the media (Opus's pre-skip), and of the last packet no more than its duration (the last Opus
// packet decodes to a whole frame, of which only what the stream has left counts). The values are
// at the output format, so the counts are taken at its rate.
void KeepPacketSpan(const TrackInfo& track, const SoundPacket& packet, const WaveFormat& out,
                    std::vector<std::int16_t>& samples) {
    const std::uint32_t rate = track.waveFormat.samplesPerSec;
    if (out.channels == 0 || rate == 0 || packet.endSample < packet.startSample) return;
    const double scale = static_cast<double>(out.samplesPerSec) / rate;
    const auto atOutput = [&](std::uint64_t count) {
        return static_cast<std::uint64_t>(std::llround(static_cast<double>(count) * scale));
    };
    const std::uint64_t frames = samples.size() / out.channels;
    const std::uint64_t start = packet.startSample;
    const std::uint64_t skip =
        std::min(atOutput(track.primingSamples > start ? track.primingSamples - start : 0), frames);
    const std::uint64_t keep =
        packet.last ? std::min(frames, atOutput(packet.endSample - start)) : frames;
    if (keep <= skip) {
        samples.clear();
        return;
    }
    samples.resize(static_cast<std::size_t>(keep * out.channels));
    samples.erase(samples.begin(),
                  samples.begin() + static_cast<std::ptrdiff_t>(skip * out.channels));
}

}  // namespace

HRESULT DecodeAudioBlock(ReadingSession& session, codecs::AudioCodecComponent* codec,
                         std::int64_t samplesWanted, AudioBlock& block) {
    block = AudioBlock{};
    const TrackInfo* track = session.AudioTrack();
    MovieFile& movie = session.movie;
    const int index = session.audioTrack;
    if (!track || !codec) return S_OK;

    // Packets without a length of their own go one at a time, so they need sizes of their own:
    // whole chunks would decode to their first packets only.
    if (track->packetReads && !track->HasSizeTable())
        return RaiseComponentError(ComponentError::kAudioFormatUnsupported);
    const std::vector<std::uint8_t> header = track->waveFormat.Serialize();
    // Past the last packet nothing is read.
    const SoundPacket packet = track->packetReads ? movie.NextPacket(index) : SoundPacket{};
    std::uint32_t size =
        track->packetReads ? packet.size : movie.NextReadSize(index, samplesWanted);
    if (size < 1 && !track->packetReads) size = movie.CurrentChunkSize(index);
    if (std::uint64_t(header.size()) + size > std::numeric_limits<ULONG>::max())
        return RaiseComponentError(ComponentError::kMemory);

    SafeArrayPtr input(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(header.size() + size)));
    if (!input) return RaiseComponentError(ComponentError::kMemory);
    {
        SafeArrayData bytes(input.Get());
        if (!bytes.Get()) return RaiseComponentError(ComponentError::kMemory);
        std::memcpy(bytes.Get(), header.data(), header.size());
        // A count of 0 would read the rest of the chunk; past the last chunk there is nothing to
        // read.
        if (size) {
            block.bytesRead =
                movie.Read(index, std::span(bytes.As<std::uint8_t>() + header.size(), size), size);
        }
    }
    if (block.bytesRead < size) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(header.size() + block.bytesRead), 0};
        if (FAILED(SafeArrayRedim(input.Get(), &bound)))
            return RaiseComponentError(ComponentError::kMemory);
    }

    SafeArrayPtr output;
    const HRESULT hr = codec->Convert(input.Get(), output.Put());
    if (SUCCEEDED(hr) && hr != S_OK)
        return RaiseComponentError(ComponentError::kAudioFormatUnsupported);
    if (FAILED(hr)) return S_OK;  // reading ends quietly, as at the end of the media
    block.converted = true;

    const unsigned long long count = SafeArrayElementCount(output.Get());
    if (count <= WaveFormat::kHeaderSize || output.Get()->cbElements != 1) return S_OK;
    SafeArrayData data(output.Get());
    if (!data.Get()) return S_OK;
    block.samples.resize(static_cast<std::size_t>((count - WaveFormat::kHeaderSize) / 2));
    std::memcpy(block.samples.data(), data.As<std::uint8_t>() + WaveFormat::kHeaderSize,
                block.samples.size() * 2);
    if (track->packetReads && block.bytesRead > 0) {
        WaveFormat out;
        if (out.Parse(data.As<std::uint8_t>(), WaveFormat::kHeaderSize))
            KeepPacketSpan(*track, packet, out, block.samples);
    }
    return S_OK;
}

void PreRollAudio(ReadingSession& session, codecs::AudioCodecComponent* codec) {
    const TrackInfo* track = session.AudioTrack();
    if (!track || !codec || track->preRollSamples == 0) return;
    const std::uint64_t target = track->cursor.currentSample;  // a packet's start
    if (target == 0) return;
    const int index = session.audioTrack;
    session.movie.SeekSample(index, static_cast<std::int64_t>(target > track->preRollSamples
                                                                  ? target - track->preRollSamples
                                                                  : 0));
    while (track->cursor.currentSample < target) {
        AudioBlock block;
        if (FAILED(DecodeAudioBlock(session, codec, 0, block)) || block.bytesRead == 0) break;
    }
    session.movie.SeekSample(index, static_cast<std::int64_t>(target));
}

}  // namespace zep
