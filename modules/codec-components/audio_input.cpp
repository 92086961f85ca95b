/*
 * Turns a wave header into a decoder set-up and runs coded bytes through it. DescribeInput maps
 * the format tag, or a QuickTime four-character code, to an InputCoding; Configure opens a
 * libavcodec decoder or the AMR decoder from that and sets the framer to match. Decode then pushes
 * bytes through the framer and gives the decoded frames to the caller's sink. Until Configure has
 * succeeded, Decode ignores its input. Damaged packets are skipped, while lack of memory is thrown
 * as std::bad_alloc.
 */
#include "audio_input.h"

#include <cstring>
#include <new>
#include <string>

#include "com_object.h"
#include "container/sound_configuration.h"
#include "es_descriptor.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace zep::codecs {
namespace {

constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagMsAdpcm = 0x0002;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagAlaw = 0x0006;
constexpr std::uint16_t kTagMulaw = 0x0007;
constexpr std::uint16_t kTagImaAdpcm = 0x0011;
constexpr std::uint16_t kTagGsm610 = 0x0031;
constexpr std::uint16_t kTagMpegLayer2 = 0x0050;
constexpr std::uint16_t kTagMpegLayer3 = 0x0055;
constexpr std::uint16_t kTagAmrNarrowband = 0x0136;
constexpr std::uint16_t kTagQuickTimeIma = 0x0BC9;
constexpr std::uint16_t kTagQuickTimeCode = 0x0FA1;
constexpr std::uint16_t kTagAac = 0xA106;

// The position in this table is the sampling frequency index written into an AAC configuration, so
// the order must stay.
const int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                           22050, 16000, 12000, 11025, 8000,  7350};

bool SaneAudioSetUp(int channels, int rate) {
    return channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
}

// A two-byte AAC low-complexity configuration for a rate and channel count.
std::vector<std::uint8_t> DefaultAacConfig(int rate, int channels) {
    // A rate missing from the table keeps index 4, which is 44100 Hz.
    int index = 4;
    for (int i = 0; i < 13; ++i)
        if (kAacRates[i] == rate) index = i;
    // Configurations 1 to 6 equal the channel count, while 7 is the eight-channel 7.1 layout, so 8
    // is written as 7.
    int config = channels > 7 ? 7 : channels;
    // Packs five bits of object type (2, low complexity), four of rate index and four of channels.
    // 44100 Hz stereo gives 0x12 0x10; 48000 Hz stereo has index 3, whose low bit moves to the
    // second byte, giving 0x11 0x90.
    return {static_cast<std::uint8_t>((2 << 3) | (index >> 1)),
            static_cast<std::uint8_t>(((index & 1) << 7) | (config << 3))};
}

// An AudioSpecificConfig begins with an object type of 1 or more (the first byte is at least 8).
bool LooksLikeAacConfig(const std::uint8_t* p, std::size_t size) {
    // The object type is the top five bits, so a first byte below 0x08 would mean type 0.
    return size >= 2 && p[0] >= 0x08;
}

// The AAC configuration of a header's extra bytes: the decoder-specific information right after the
// header or after a two-byte prefix, an "esds" atom or body holding it, or a default one.
std::vector<std::uint8_t> AacConfig(const WaveFormat& f) {
    const std::vector<std::uint8_t>& e = f.extra;
    // The candidates run from the wrapped forms to the bare one, and the first plausible one wins.
    // Taking the bytes as a bare configuration earlier could mistake a wrapper for the
    // configuration itself.
    if (auto dsi = FindEsdsDecoderSpecificInfo(e.data(), e.size())) {
        if (LooksLikeAacConfig(dsi->data(), dsi->size())) return *dsi;
    }
    if (auto dsi = DecoderSpecificInfoFromEsdsBody(e.data(), e.size())) {
        if (LooksLikeAacConfig(dsi->data(), dsi->size())) return *dsi;
    }
    // A first byte below 0x08 cannot begin a configuration, so it is taken as the start of the
    // prefix: 00 00 12 10 yields 12 10.
    if (e.size() >= 4 && e[0] < 0x08 && LooksLikeAacConfig(e.data() + 2, e.size() - 2))
        return std::vector<std::uint8_t>(e.begin() + 2, e.end());
    if (LooksLikeAacConfig(e.data(), e.size())) return e;
    return DefaultAacConfig(static_cast<int>(f.samplesPerSec), f.channels);
}

// True when the extra bytes hold an "esds" (atom or body, possibly after a two-byte prefix) whose
// object type is MPEG-2 or MPEG-1 audio.
bool NamesMpegAudio(const std::vector<std::uint8_t>& e) {
    // Tries the atom, then a body at the start, then a body after the prefix; a later form is
    // looked at only when the earlier ones gave nothing.
    std::optional<DecoderConfig> config = FindEsdsDecoderConfig(e.data(), e.size());
    if (!config) config = DecoderConfigFromEsdsBody(e.data(), e.size());
    if (!config && e.size() > 2) config = DecoderConfigFromEsdsBody(e.data() + 2, e.size() - 2);
    return config && (config->objectType == 0x69 || config->objectType == 0x6B);
}

// Looks for an "enda" atom by its type and reads the two-byte value after it; a nonzero value
// means little-endian samples. The scan starts at 4 because the atom's size comes before its type,
// and the loop bound keeps both value bytes inside the extension.
bool HasLittleEndianFlag(const std::vector<std::uint8_t>& extension) {
    for (std::size_t i = 4; i + 6 <= extension.size(); ++i) {
        if (std::memcmp(extension.data() + i, "enda", 4) == 0)
            return (extension[i + 4] | extension[i + 5]) != 0;
    }
    return false;
}

// Needs c.channels to be set already. A block is one sample of every channel, so 16-bit stereo has
// blocks of 4 bytes and the framer never splits a sample frame between packets.
void Pcm(InputCoding& c, AVCodecID id, int bytesPerSample) {
    c.codec = id;
    c.framing = Framing::kFixedBlocks;
    c.blockBytes = static_cast<std::size_t>(bytesPerSample) * c.channels;
    c.bitsPerCodedSample = bytesPerSample * 8;
}

// QuickTime sound codings named by four-character code (0x0FA1 headers).
bool DescribeQuickTimeCode(const char* code, const std::vector<std::uint8_t>& extension,
                           InputCoding& c) {
    // Compares exactly four bytes rather than a string, which the code with a zero byte inside it
    // depends on.
    auto is = [&](const char* name) { return std::memcmp(code, name, 4) == 0; };
    bool little = HasLittleEndianFlag(extension);
    if (is("alaw"))
        Pcm(c, AV_CODEC_ID_PCM_ALAW, 1);
    else if (is("ulaw"))
        Pcm(c, AV_CODEC_ID_PCM_MULAW, 1);
    else if (is("raw "))
        Pcm(c, AV_CODEC_ID_PCM_U8, 1);
    else if (is("twos"))
        Pcm(c, little ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_S16BE, 2);
    else if (is("NONE"))
        Pcm(c, AV_CODEC_ID_PCM_S16BE, 2);
    else if (is("sowt"))
        Pcm(c, AV_CODEC_ID_PCM_S16LE, 2);
    else if (is("in24"))
        Pcm(c, little ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S24BE, 3);
    else if (is("in32"))
        Pcm(c, little ? AV_CODEC_ID_PCM_S32LE : AV_CODEC_ID_PCM_S32BE, 4);
    else if (is("fl32"))
        Pcm(c, little ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_PCM_F32BE, 4);
    else if (is("fl64"))
        Pcm(c, little ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F64BE, 8);
    else if (is("MAC3")) {
        // MACE 3:1 packs six samples of a channel into two bytes, and MACE 6:1 packs them into
        // one.
        c.codec = AV_CODEC_ID_MACE3;
        c.framing = Framing::kFixedBlocks;
        c.blockBytes = 2 * static_cast<std::size_t>(c.channels);
    } else if (is("MAC6")) {
        c.codec = AV_CODEC_ID_MACE6;
        c.framing = Framing::kFixedBlocks;
        c.blockBytes = static_cast<std::size_t>(c.channels);
    } else if (is("gsm ") || is("agsm")) {
        // A GSM 06.10 frame is 33 bytes for 160 samples and holds a single channel, so other
        // channel counts are refused.
        c.codec = AV_CODEC_ID_GSM;
        c.framing = Framing::kSingleBlocks;
        c.blockBytes = 33;
        c.blockAlign = 33;
        if (c.channels != 1) return false;
    } else if (is("ima4")) {
        // Each channel has its own 34-byte packet, a two-byte preamble and 64 four-bit samples, so
        // a stereo block is 68 bytes.
        c.codec = AV_CODEC_ID_ADPCM_IMA_QT;
        c.framing = Framing::kSingleBlocks;
        c.blockBytes = 34 * static_cast<std::size_t>(c.channels);
        c.blockAlign = static_cast<int>(c.blockBytes);
    } else if (is("QDM2") || is("QDMC")) {
        c.codec = is("QDM2") ? AV_CODEC_ID_QDM2 : AV_CODEC_ID_QDMC;
        c.framing = Framing::kWhole;
        c.extradata = extension;
    } else if (is(".mp3") || is("ms\0U")) {
        // The second code is "ms" followed by the wave tag 0x0055, the tag of MPEG Layer III.
        c.codec = AV_CODEC_ID_MP3;
        c.framing = Framing::kMpegAudio;
    } else if (is("ac-3") || is("ec-3")) {
        // Each frame's header gives its length; "dac3"/"dec3" repeat what the headers say.
        c.codec = is("ac-3") ? AV_CODEC_ID_AC3 : AV_CODEC_ID_EAC3;
        c.framing = Framing::kWhole;
    } else if (is("fLaC")) {
        // "dfLa": version and flags, then metadata blocks; the decoder takes the STREAMINFO body.
        if (extension.size() < 8 + 34 || (extension[4] & 0x7F) != 0) return false;
        // The low seven bits tested above are the metadata block type, 0 for STREAMINFO; the top
        // bit only marks the last block. The eight bytes skipped below are version and flags plus
        // that block's own header, and the body is 34 bytes.
        c.codec = AV_CODEC_ID_FLAC;
        c.framing = Framing::kWhole;
        c.extradata.assign(extension.begin() + 8, extension.begin() + 8 + 34);
    } else if (is("alac")) {
        // One packet a block; the magic cookie gives the decoder its frame length, bit depth,
        // channels and rate.
        const auto cookie = AlacMagicCookie(extension.data(), extension.size());
        if (!cookie) return false;
        c.codec = AV_CODEC_ID_ALAC;
        c.framing = Framing::kWhole;
        // The cookie overrides the header's channel count, and its rate does too unless it is 0.
        c.channels = cookie->channels;
        if (cookie->sampleRate != 0) c.sampleRate = static_cast<int>(cookie->sampleRate);
        c.extradata = cookie->bytes;
    } else if (is("Opus")) {
        // One packet a block, decoded at 48 kHz; "dOps" becomes the Ogg identification header the
        // decoder reads. Its pre-skip is left to the reader, which knows where the media starts
        // (the decoder would drop it from whatever packet comes first, also after a seek).
        auto config = ReadOpusConfig(extension.data(), extension.size());
        if (!config) return false;
        config->preSkip = 0;
        c.codec = AV_CODEC_ID_OPUS;
        c.framing = Framing::kWhole;
        c.channels = config->channels;
        c.sampleRate = 48000;
        c.extradata = config->OpusHead();
    } else if (is("samr")) {
        c.codec = AV_CODEC_ID_AMR_NB;
        c.framing = Framing::kAmr;
        c.channels = 1;
        c.sampleRate = 8000;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Starts from the header's own values, which each case then overrides where its coding fixes them.
// Returns nothing for an unknown tag, a header that does not fit its coding, or a coding this
// libavcodec cannot decode.
std::optional<InputCoding> DescribeInput(const WaveFormat& f) {
    InputCoding c;
    c.channels = f.channels;
    c.sampleRate = static_cast<int>(f.samplesPerSec);
    c.blockAlign = f.blockAlign;
    c.bitsPerCodedSample = f.bitsPerSample;
    switch (f.formatTag) {
        case kTagPcm:
            // Wave PCM is unsigned at 8 bits and signed little-endian above. The block size is
            // worked out from the sample width and channels, not taken from the header's block
            // alignment.
            if (f.bitsPerSample == 8)
                Pcm(c, AV_CODEC_ID_PCM_U8, 1);
            else if (f.bitsPerSample == 16)
                Pcm(c, AV_CODEC_ID_PCM_S16LE, 2);
            else if (f.bitsPerSample == 24)
                Pcm(c, AV_CODEC_ID_PCM_S24LE, 3);
            else if (f.bitsPerSample == 32)
                Pcm(c, AV_CODEC_ID_PCM_S32LE, 4);
            else
                return std::nullopt;
            break;
        case kTagFloat:
            if (f.bitsPerSample == 32)
                Pcm(c, AV_CODEC_ID_PCM_F32LE, 4);
            else if (f.bitsPerSample == 64)
                Pcm(c, AV_CODEC_ID_PCM_F64LE, 8);
            else
                return std::nullopt;
            break;
        case kTagAlaw:
            Pcm(c, AV_CODEC_ID_PCM_ALAW, 1);
            break;
        case kTagMulaw:
            Pcm(c, AV_CODEC_ID_PCM_MULAW, 1);
            break;
        case kTagMsAdpcm:
            // Each block opens with seven bytes per channel of predictor, step and two starting
            // samples, so a stereo block below 14 bytes cannot be decoded. The extra bytes go
            // along because they carry the coefficient table.
            if (f.blockAlign < 7 * f.channels || f.channels > 2) return std::nullopt;
            c.codec = AV_CODEC_ID_ADPCM_MS;
            c.framing = Framing::kSingleBlocks;
            c.blockBytes = f.blockAlign;
            c.extradata = f.extra;
            c.bitsPerCodedSample = 4;
            break;
        case kTagImaAdpcm:
            // The block preamble takes four bytes per channel, so a block of just that size would
            // hold no coded nibbles.
            if (f.blockAlign <= 4 * f.channels) return std::nullopt;
            c.codec = AV_CODEC_ID_ADPCM_IMA_WAV;
            c.framing = Framing::kSingleBlocks;
            c.blockBytes = f.blockAlign;
            // Widths outside 2 to 5 bits are replaced by the usual 4.
            c.bitsPerCodedSample =
                f.bitsPerSample >= 2 && f.bitsPerSample <= 5 ? f.bitsPerSample : 4;
            break;
        case kTagGsm610:
            c.codec = AV_CODEC_ID_GSM_MS;
            c.framing = Framing::kSingleBlocks;
            // The Microsoft variant packs two GSM frames into 65 bytes. A block alignment of 0 is
            // read as 65; other values are refused.
            c.blockAlign = f.blockAlign == 65 || f.blockAlign == 0 ? 65 : f.blockAlign;
            if (c.blockAlign != 65 || f.channels != 1) return std::nullopt;
            c.blockBytes = 65;
            break;
        case kTagMpegLayer2:
        case kTagMpegLayer3:
            c.codec = f.formatTag == kTagMpegLayer3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_MP2;
            c.framing = Framing::kMpegAudio;
            break;
        case kTagAac:
            // Must come before the AAC set-up, since MP3 in an MP4 file arrives under the same
            // tag.
            if (NamesMpegAudio(f.extra)) {
                // An "mp4a" description whose "esds" names MPEG-1/2 audio (MP3 in an MP4 file).
                c.codec = AV_CODEC_ID_MP3;
                c.framing = Framing::kMpegAudio;
                break;
            }
            c.codec = AV_CODEC_ID_AAC;
            c.framing =
                Framing::kWhole;  // raw access units; ADTS is recognised when the data starts
            c.extradata = AacConfig(f);
            break;
        case kTagQuickTimeIma:
            c.codec = AV_CODEC_ID_ADPCM_IMA_QT;
            c.framing = Framing::kSingleBlocks;
            c.blockBytes = 34 * static_cast<std::size_t>(f.channels);
            c.blockAlign = static_cast<int>(c.blockBytes);
            break;
        case kTagAmrNarrowband:
            c.codec = AV_CODEC_ID_AMR_NB;
            c.framing = Framing::kAmr;
            c.channels = 1;
            c.sampleRate = 8000;
            break;
        case kTagQuickTimeCode: {
            // The code is at bytes 4 to 7 and the extension atoms start at byte 24. Exactly 24
            // bytes is valid and leaves the extension empty.
            if (f.extra.size() < 24) return std::nullopt;
            char code[4];
            std::memcpy(code, f.extra.data() + 4, 4);
            std::vector<std::uint8_t> extension(f.extra.begin() + 24, f.extra.end());
            // The stored order has to be tried first: "twos" and "sowt" are each other's reverse,
            // so beginning with the reversed code would swap the byte order of the samples.
            if (!DescribeQuickTimeCode(code, extension, c)) {
                // The code may have been stored as a little-endian number.
                char reversed[4] = {code[3], code[2], code[1], code[0]};
                if (!DescribeQuickTimeCode(reversed, extension, c)) return std::nullopt;
            }
            break;
        }
        default:
            return std::nullopt;
    }
    // Checked after the switch because a case may have replaced the channels and rate, as the ALAC
    // cookie does.
    if (!SaneAudioSetUp(c.channels, c.sampleRate)) return std::nullopt;
    if (c.blockBytes == 0) return std::nullopt;
    // AMR is exempt because Configure gives it to AmrNarrowbandDecoder, not to libavcodec.
    if (c.codec != AV_CODEC_ID_AMR_NB && !avcodec_find_decoder(c.codec)) return std::nullopt;
    return c;
}

// Drops the decoder along with any partial frame held by the framer, and lets the next data be
// checked for ADTS again. The packet and frame objects stay for reuse.
void AudioInputDecoder::Reset() {
    format_.reset();
    context_.reset();
    amr_.reset();
    framer_.Reset();
    framingChecked_ = false;
}

bool AudioInputDecoder::Configure(const WaveFormat& format) {
    // An unchanged format keeps the decoder with its history and pending bytes, so a new stream in
    // the same format needs Reset first.
    if (format_ && *format_ == format && (context_ || amr_)) return true;
    // The old decoder is gone even if the new format is then refused; Decode does nothing in that
    // state.
    Reset();
    std::optional<InputCoding> coding = DescribeInput(format);
    if (!coding) return false;
    if (coding->codec == AV_CODEC_ID_AMR_NB) {
        // opencore's decoder: the same samples as the 3GPP reference decoder.
        auto amr = std::make_unique<AmrNarrowbandDecoder>();
        if (!amr->Ready()) throw std::bad_alloc();
        amr_ = std::move(amr);
        framer_.Configure(coding->framing, coding->blockBytes);
        format_ = format;
        return true;
    }
    const AVCodec* codec = avcodec_find_decoder(coding->codec);
    if (!codec) return false;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    context->sample_rate = coding->sampleRate;
    av_channel_layout_default(&context->ch_layout, coding->channels);
    context->block_align = coding->blockAlign;
    context->bits_per_coded_sample = coding->bitsPerCodedSample;
    context->thread_count = 1;
    if (!coding->extradata.empty()) {
        // The copy has to be a libavutil allocation because the codec context owns its extradata
        // and frees it.
        context->extradata = CopyToAvBuffer(coding->extradata.data(), coding->extradata.size());
        context->extradata_size = static_cast<int>(coding->extradata.size());
    }
    int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) return false;
    // The members are set only once the decoder has opened, so a failed open leaves the object
    // unconfigured.
    context_ = std::move(context);
    framer_.Configure(coding->framing, coding->blockBytes);
    format_ = format;
    if (!packet_) packet_ = NewPacket();
    if (!frame_) frame_ = NewFrame();
    return true;
}

void AudioInputDecoder::DecodePacket(const std::uint8_t* data, std::size_t size,
                                     const std::function<void(const AVFrame*)>& sink) {
    // The upper bound keeps the size within an int for the cast below.
    if (size == 0 || size > 0x7FFFFFF0u) return;
    // The data is copied because libavcodec reads in large steps and needs padding after the
    // packet, which the framer's buffer does not have.
    if (av_new_packet(packet_.get(), static_cast<int>(size)) < 0) throw std::bad_alloc();
    std::memcpy(packet_->data, data, size);
    int rc = avcodec_send_packet(context_.get(), packet_.get());
    // Released before the result is looked at, so neither the throw nor the early return leaves it
    // holding data.
    av_packet_unref(packet_.get());
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) return;  // a damaged frame: skipped
    // One packet can yield several frames. All are fetched, because a decoder with output still
    // waiting may refuse the next packet.
    for (;;) {
        rc = avcodec_receive_frame(context_.get(), frame_.get());
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (rc < 0) break;  // EAGAIN, or an error in a frame inside the packet
        // The frame is released as soon as the sink returns, so the sink must copy or reference
        // what it wants to keep.
        if (frame_->nb_samples > 0) sink(frame_.get());
        av_frame_unref(frame_.get());
    }
}

void AudioInputDecoder::Decode(const std::uint8_t* data, std::size_t size,
                               const std::function<void(const AVFrame*)>& sink) {
    if ((!context_ && !amr_) || size == 0) return;
    if (amr_) {
        // AMR frames go straight to their own decoder; a frame for which it returns null is passed
        // over.
        framer_.Push(data, size);
        const std::uint8_t* frame = nullptr;
        std::size_t frameSize = 0;
        while (framer_.Next(frame, frameSize))
            if (const AVFrame* decoded = amr_->Decode(frame, frameSize)) sink(decoded);
        return;
    }
    // Decided once after a Reset, on the first run of bytes. If that run is shorter than an ADTS
    // header, the stream is taken as raw access units from then on.
    if (!framingChecked_) {
        // AAC arrives as raw access units, or with ADTS headers of its own.
        framingChecked_ = true;
        // Has to happen before the Push below, because configuring the framer empties it.
        if (context_->codec_id == AV_CODEC_ID_AAC && size >= 7 && AdtsFrameLength(data))
            framer_.Configure(Framing::kAdts, 1);
    }
    framer_.Push(data, size);
    const std::uint8_t* frame = nullptr;
    std::size_t frameSize = 0;
    // Takes out every complete frame now; an incomplete one stays in the framer until the next
    // call brings the rest.
    while (framer_.Next(frame, frameSize))
        DecodePacket(frame, frameSize, sink);
}

}  // namespace zep::codecs
