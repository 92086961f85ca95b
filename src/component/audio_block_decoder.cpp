/*
 * Reads the next stretch of coded sound from the session's movie and has the codec turn it into
 * 16-bit samples. The codec takes and returns byte arrays that begin with a wave format header, so
 * one is put before the coded bytes and one is skipped in the result. Reading moves the movie's
 * position, so successive calls continue through the track.
 */
#include "audio_block_decoder.h"

#include <cstring>
#include <limits>
#include <span>

#include "component/component_error.h"
#include "platform/safe_array.h"

namespace zep {

HRESULT DecodeAudioBlock(ReadingSession& session, codecs::AudioCodecComponent* codec,
                         std::int64_t samplesWanted, AudioBlock& block) {
    block = AudioBlock{};
    const TrackInfo* track = session.AudioTrack();
    MovieFile& movie = session.movie;
    const int index = session.audioTrack;
    if (!track || !codec) return S_OK;

    const std::vector<std::uint8_t> header = track->waveFormat.Serialize();
    std::uint32_t size = movie.NextReadSize(index, samplesWanted);
    // When no size comes back for the samples wanted, the current chunk's size is used instead.
    if (size < 1) size = movie.CurrentChunkSize(index);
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
    // A short read leaves an unfilled tail, which is cut off so that the codec does not decode it.
    // This has to follow the block above, because an array cannot be resized while its data is
    // being accessed.
    if (block.bytesRead < size) {
        SAFEARRAYBOUND bound{static_cast<ULONG>(header.size() + block.bytesRead), 0};
        if (FAILED(SafeArrayRedim(input.Get(), &bound)))
            return RaiseComponentError(ComponentError::kMemory);
    }

    SafeArrayPtr output;
    const HRESULT hr = codec->Convert(input.Get(), output.Put());
    // A success code other than S_OK, such as S_FALSE, is reported as an unsupported format.
    if (SUCCEEDED(hr) && hr != S_OK)
        return RaiseComponentError(ComponentError::kAudioFormatUnsupported);
    if (FAILED(hr)) return S_OK;  // reading ends quietly, as at the end of the media
    block.converted = true;

    const unsigned long long count = SafeArrayElementCount(output.Get());
    if (count <= WaveFormat::kHeaderSize || output.Get()->cbElements != 1) return S_OK;
    SafeArrayData data(output.Get());
    if (!data.Get()) return S_OK;
    // An odd last byte is dropped: 9 bytes after the header give 4 samples.
    block.samples.resize(static_cast<std::size_t>((count - WaveFormat::kHeaderSize) / 2));
    std::memcpy(block.samples.data(), data.As<std::uint8_t>() + WaveFormat::kHeaderSize,
                block.samples.size() * 2);
    return S_OK;
}

}  // namespace zep
