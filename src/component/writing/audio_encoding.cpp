/*
 * Each call makes one conversion: the samples are packed behind a PCM header into a byte array,
 * and the block the codec returns is split at the end of its own header into format and data.
 */
#include "writing/audio_encoding.h"

#include <cstring>
#include <limits>

#include "platform/safe_array.h"

namespace zep {

HRESULT EncodeSamples(codecs::AudioCodecComponent* codec, LONG rate, LONG channels,
                      const std::int16_t* samples, std::size_t count, CodedAudio& coded) {
    // Cleared before the first check, so a failed call leaves no audio from an earlier one.
    coded = CodedAudio{};
    if (!codec) return E_POINTER;
    WaveFormat pcm;
    pcm.formatTag = 1;
    pcm.channels = static_cast<std::uint16_t>(channels);
    pcm.samplesPerSec = static_cast<std::uint32_t>(rate);
    // For 44100 Hz and 2 channels: 176400 bytes a second, in blocks of 4.
    pcm.avgBytesPerSec =
        static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(channels) * 2;
    pcm.blockAlign = static_cast<std::uint16_t>(channels * 2);
    pcm.bitsPerSample = 16;
    const std::vector<std::uint8_t> header = pcm.Serialize();
    // Dividing the limit keeps count * 2 from wrapping before the comparison.
    if (count > (std::numeric_limits<ULONG>::max() - header.size()) / 2) return E_OUTOFMEMORY;

    SafeArrayPtr input(
        SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(header.size() + count * 2)));
    if (!input) return E_OUTOFMEMORY;
    {
        SafeArrayData bytes(input.Get());
        if (!bytes.Get()) return E_OUTOFMEMORY;
        std::memcpy(bytes.Get(), header.data(), header.size());
        // WritingSession::Finish passes null samples with a count of 0, and memcpy must not be
        // given a null pointer.
        if (count) std::memcpy(bytes.As<std::uint8_t>() + header.size(), samples, count * 2);
    }
    SafeArrayPtr output;
    if (HRESULT hr = codec->Convert(input.Get(), output.Put()); FAILED(hr)) return hr;
    const unsigned long long size = SafeArrayElementCount(output.Get());
    // A header alone: the encoder keeps the input for its next frames.
    if (size <= WaveFormat::kHeaderSize) return S_OK;
    // The element count serves as a byte count below, which holds only for one-byte elements.
    if (output.Get()->cbElements != 1) return E_INVALIDARG;
    SafeArrayData bytes(output.Get());
    const auto* block = bytes.As<std::uint8_t>();
    if (!block || !coded.format.Parse(block, static_cast<std::size_t>(size))) return E_INVALIDARG;
    // The header grows by its extra bytes, so the audio starts after them; when nothing follows,
    // data stays empty.
    const std::size_t start = WaveFormat::kHeaderSize + coded.format.extra.size();
    if (start < size) coded.data.assign(block + start, block + size);
    return S_OK;
}

}  // namespace zep
