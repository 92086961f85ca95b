#include "writing/writing_session.h"

#include <algorithm>
#include <array>

#include "container/esds.h"
#include "container/four_cc.h"
#include "writing/audio_encoding.h"

namespace zep {
namespace {

// The bytes in front of a coded MPEG-4 picture's first VOP start code (00 00 01 B6): the VOS, VO
// and VOL headers the encoder puts before every key frame. Empty when the frame has none.
std::span<const std::uint8_t> Mpeg4Headers(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::array<std::uint8_t, 4> kVopStart = {0x00, 0x00, 0x01, 0xB6};
    const auto* end = bytes + size;
    const auto* vop = std::search(bytes, end, kVopStart.begin(), kVopStart.end());
    if (vop == end) return {};
    return {bytes, static_cast<std::size_t>(vop - bytes)};
}

void StoreBigEndian32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The MPEG-4 extension of a video description: an "esds" atom whose decoder configuration carries
// the encoder's headers, followed by 4 zero bytes.
std::vector<std::uint8_t> Mpeg4Extension(std::span<const std::uint8_t> headers) {
    std::vector<std::uint8_t> extension(8, 0);
    extension[4] = 'e';
    extension[5] = 's';
    extension[6] = 'd';
    extension[7] = 's';
    EsdsConfig config;
    config.objectType = 0x20;  // MPEG-4 visual
    config.streamType = 0x11;  // visual stream
    config.esFlags = 0x1F;
    AppendEsdsBody(extension, config, headers);
    StoreBigEndian32(extension, 0, static_cast<std::uint32_t>(extension.size()));
    extension.insert(extension.end(), 4, 0);
    return extension;
}

}  // namespace

HRESULT WritingSession::DescribeMpeg4(const EncodedFrame& frame) {
    videoDescribed_ = true;
    if (format.codecCode != FourCC("mp4v")) return S_OK;
    const std::span<const std::uint8_t> headers = Mpeg4Headers(frame.data.Get(), frame.size);
    if (headers.empty()) return S_OK;
    format.extension = Mpeg4Extension(headers);
    format.extensionSize = static_cast<std::uint32_t>(format.extension.size());
    return writer.DefineTrack(videoTrack, format);
}

bool WritingSession::WritePicture(const std::uint8_t* picture, std::uint32_t size,
                                  std::int64_t copies) {
    for (std::int64_t i = 0; i < copies; ++i) {
        ++queuedFrames;
        EncodedFrame frame;
        // A picture the encoder cannot code is left out; the next one keeps its time.
        if (!encoder || !encoder->Encode(picture, size, frame) || frame.size == 0) continue;
        if (!videoDescribed_ && FAILED(DescribeMpeg4(frame))) return false;
        if (FAILED(writer.AddSample(videoTrack, frame.data.Get(), frame.size, 1, frame.key)))
            return false;
    }
    return true;
}

HRESULT WritingSession::AddCoded(const std::uint8_t* bytes, std::size_t size,
                                 const WaveFormat& coding) {
    if (size == 0) return S_OK;
    if (!audioFormatDefined_) {
        if (HRESULT hr = writer.DefineTrack(audioTrack, coding); FAILED(hr)) return hr;
        audioFormatDefined_ = true;
    }
    // Constant-size codings count their samples from the bytes; the writer cuts packetised
    // codings into their frames and counts those.
    const std::uint64_t samples = coding.blockAlign ? size / coding.blockAlign : 0;
    return writer.AddSample(audioTrack, bytes, static_cast<std::uint32_t>(size), samples, false);
}

HRESULT WritingSession::WriteSamples(const std::int16_t* samples, std::size_t count,
                                     bool& writeFailed) {
    writeFailed = false;
    CodedAudio coded;
    if (HRESULT hr = EncodeSamples(audioCodec_, audioRate_, audioChannels_, samples, count, coded);
        FAILED(hr))
        return hr;
    if (coded.data.size() > 0xFFFFFFFFu ||
        FAILED(AddCoded(coded.data.data(), coded.data.size(), coded.format))) {
        writeFailed = true;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WritingSession::Finish() {
    if (finished_) return S_OK;
    finished_ = true;
    HRESULT result = S_OK;
    if (audioTrack >= 0 && audioCodec_) {
        // An empty block ends the sound: the encoder codes and hands over what it still holds.
        CodedAudio coded;
        if (SUCCEEDED(EncodeSamples(audioCodec_, audioRate_, audioChannels_, nullptr, 0, coded)))
            result = AddCoded(coded.data.data(), coded.data.size(), coded.format);
    }
    if (encoder) encoder->Stop();
    const HRESULT finished = writer.Finish();
    return FAILED(result) ? result : finished;
}

}  // namespace zep
