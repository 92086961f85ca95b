#include "writing/writing_session.h"

#include <utility>
#include <vector>

#include "component/component_error.h"
#include "platform/com_ptr.h"
#include "writing/audio_encoding.h"

namespace zep {
namespace {

// The priming the codec's encoder reports for its stream; 0 when it reports none.
std::uint32_t EncoderDelay(codecs::AudioCodecComponent* codec) {
    ComPtr<codecs::AudioEncoderDelay> delay;
    LONG samples = 0;
    if (!codec || FAILED(codec->QueryInterface(codecs::IID_AudioEncoderDelay, delay.PutVoid())) ||
        delay->GetEncoderDelay(&samples) != S_OK || samples < 0)
        return 0;
    return static_cast<std::uint32_t>(samples);
}

}  // namespace

HRESULT WritingSession::Describe(const EncodedFrame& frame) {
    videoDescribed_ = true;
    std::vector<std::uint8_t> extension = encoder->DescriptionExtension(frame);
    if (extension.empty()) return S_OK;
    format.extension = std::move(extension);
    format.extensionSize = static_cast<std::uint32_t>(format.extension.size());
    return writer.DefineTrack(videoTrack, format);
}

HRESULT WritingSession::WritePicture(const std::uint8_t* picture, std::uint32_t size,
                                     std::int64_t copies) {
    for (std::int64_t i = 0; i < copies; ++i) {
        ++queuedFrames;
        EncodedFrame frame;
        // A picture the encoder cannot code is left out; the next one keeps its time.
        if (!encoder) continue;
        const bool coded = encoder->Encode(picture, size, frame);
        if (frame.width > 0 && frame.height > 0) {
            format.width = frame.width;
            format.height = frame.height;
        }
        if (!coded || frame.size == 0) continue;
        if ((!videoDescribed_ && FAILED(Describe(frame))) ||
            FAILED(writer.AddSample(videoTrack, frame.data.Get(), frame.size, 1, frame.key)))
            return RaiseComponentError(ComponentError::kFileAccess);
    }
    return S_OK;
}

HRESULT WritingSession::AddCoded(const std::uint8_t* bytes, std::size_t size,
                                 const WaveFormat& coding) {
    if (size == 0) return S_OK;
    if (!audioFormatDefined_) {
        if (HRESULT hr = writer.DefineTrack(audioTrack, coding, EncoderDelay(audioCodec_));
            FAILED(hr))
            return hr;
        codedRate_ = coding.samplesPerSec;
        audioFormatDefined_ = true;
    }
    // Constant-size codings count their samples from the bytes; the writer cuts packetised
    // codings into their frames and counts those.
    const std::uint64_t samples = coding.blockAlign ? size / coding.blockAlign : 0;
    return writer.AddSample(audioTrack, bytes, static_cast<std::uint32_t>(size), samples, false);
}

HRESULT WritingSession::WriteSamples(const std::int16_t* samples, std::size_t count) {
    if (audioChannels_ > 0) hostSamples_ += count / static_cast<std::size_t>(audioChannels_);
    CodedAudio coded;
    if (FAILED(EncodeSamples(audioCodec_, audioRate_, audioChannels_, samples, count, coded)))
        return RaiseComponentError(ComponentError::kInvalidOperation);
    if (coded.data.size() > 0xFFFFFFFFu ||
        FAILED(AddCoded(coded.data.data(), coded.data.size(), coded.format)))
        return RaiseComponentError(ComponentError::kFileAccess);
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
        // The edit lasts the host's samples, brought to the track's rate where the coding has its
        // own (AMR's 8000 Hz).
        if (audioFormatDefined_ && audioRate_ > 0) {
            const std::uint64_t presented =
                codedRate_ == static_cast<std::uint32_t>(audioRate_)
                    ? hostSamples_
                    : (hostSamples_ * codedRate_ + static_cast<std::uint64_t>(audioRate_) / 2) /
                          static_cast<std::uint64_t>(audioRate_);
            writer.SetSoundLength(audioTrack, presented);
        }
    }
    encoder.reset();
    const HRESULT finished = writer.Finish();
    return FAILED(result) || FAILED(finished) ? RaiseComponentError(ComponentError::kFileAccess)
                                              : S_OK;
}

}  // namespace zep
