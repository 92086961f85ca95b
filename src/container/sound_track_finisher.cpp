// Finishing a sound track: the AAC configuration out of "esds", durations and the sample total, the
// packet layout of version 0 descriptions, and the WaveFormat that describes the track's coding to
// the audio codec.
#include <algorithm>
#include <cmath>

#include "container/big_endian.h"
#include "container/checked_math.h"
#include "container/esds.h"
#include "container/four_cc.h"
#include "container/sound_configuration.h"
#include "movie_reader.h"

namespace zep {
namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagMp3 = 0x55;
constexpr std::uint16_t kTagAac = 0xA106;
constexpr std::uint16_t kTagQuickTimeIma = 0x0BC9;  // 17 + 3000
constexpr std::uint16_t kTagAmr = 0x136;
constexpr std::uint16_t kTagOther = 0x0FA1;

void SetPacketLayout(TrackInfo& t, SampleDescription& d) {
    const std::uint32_t code = d.codecCode;
    if (code == FourCC("mp4a")) {
        d.samplesPerPacket = 4096;
        d.bytesPerSample = 2;
        d.bytesPerPacket = 2;
        d.bytesPerFrame = 1536;
        return;
    }
    if (code == FourCC("samr")) {
        d.sampleRate = 8000;
        d.channelCount = 1;
        t.sampleTotal = MulDiv(t.durationMs, 8000, 1000);
        // Samples per packet, rounded; with no media bytes there is no packet to measure.
        d.samplesPerPacket =
            t.totalMediaBytes != 0
                ? ClampToU32((SaturatingMul(t.sampleTotal, 32) + t.totalMediaBytes / 2) /
                             t.totalMediaBytes)
                : 1;
        d.bytesPerSample = 2;
        d.bytesPerPacket = 1;
        d.bytesPerFrame = 32;
        return;
    }
    if (code == FourCC("gsm ")) {
        d.samplesPerPacket = 320;
        d.bytesPerSample = 2u * d.channelCount;
        d.bytesPerPacket = 65;
    } else if (code == FourCC("ima4")) {
        d.samplesPerPacket = 64;
        d.bytesPerSample = 2u * d.channelCount;
        d.bytesPerPacket = 34;
    } else {
        d.samplesPerPacket = 1;
        d.bytesPerSample = 1;
        d.bytesPerPacket = 1;
    }
    d.bytesPerFrame = static_cast<std::uint32_t>(d.channelCount) * d.bytesPerPacket;
}

// Appends extension bytes to the extra bytes, as many as the 16-bit extra size can count.
void AppendExtra(WaveFormat& w, const std::vector<std::uint8_t>& bytes) {
    const std::size_t room =
        WaveFormat::kMaxExtraSize - std::min(w.extra.size(), WaveFormat::kMaxExtraSize);
    w.extra.insert(w.extra.end(), bytes.begin(),
                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
}

// "ms"-prefixed codes carry a whole wave-format record in their extension, 20 bytes in ("frma" and
// the header of the atom that holds it). False when the extension does not hold one.
bool CopyStoredWaveFormat(const SampleDescription& d, WaveFormat& w) {
    constexpr std::size_t kStart = 20;
    if (d.extension.size() < kStart + WaveFormat::kHeaderSize) return false;
    const std::uint8_t* p = d.extension.data() + kStart;
    const std::size_t available = d.extension.size() - kStart;
    const std::uint16_t extraSize = LoadLE16(p + 16);
    WaveFormat stored;
    // A record whose extra size overruns the extension keeps the extra bytes that are there.
    if (!stored.Parse(p, std::min<std::size_t>(available, WaveFormat::kHeaderSize + extraSize))) {
        std::vector<std::uint8_t> copy(p, p + available);
        StoreLE16(copy.data() + 16,
                  static_cast<std::uint16_t>(available - WaveFormat::kHeaderSize));
        if (!stored.Parse(copy.data(), copy.size())) return false;
    }
    w = stored;
    return true;
}

// What an AAC decoder configuration (AudioSpecificConfig) tells: 5 bits of object type (31: 6
// more), 4 bits of frequency index (15: 24 bits of rate follow), 4 bits of channel configuration,
// where 1 to 6 count channels and 7 means 8. 0 for what it does not tell.
struct AacConfigFormat {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
};

AacConfigFormat ReadAacConfigFormat(const std::vector<std::uint8_t>& config) {
    static constexpr std::uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};
    AacConfigFormat format;
    std::uint64_t bits = 0;
    const std::size_t n = std::min<std::size_t>(config.size(), 8);
    for (std::size_t i = 0; i < 8; ++i)
        bits = (bits << 8) | (i < n ? config[i] : 0);
    const std::size_t available = n * 8;
    std::size_t pos = 5;
    if ((bits >> 59) == 31) pos += 6;
    const auto take = [&](std::size_t count) {
        const std::uint64_t v = (bits >> (64 - pos - count)) & ((std::uint64_t{1} << count) - 1);
        pos += count;
        return v;
    };
    if (pos + 4 > available) return format;
    const std::uint64_t index = take(4);
    if (index == 15) {
        if (pos + 24 > available) return format;
        format.sampleRate = static_cast<std::uint32_t>(take(24));
    } else if (index < 13) {
        format.sampleRate = kRates[index];
    }
    if (pos + 4 > available) return format;
    const std::uint64_t configuration = take(4);
    if (configuration >= 1 && configuration <= 6)
        format.channels = static_cast<std::uint16_t>(configuration);
    else if (configuration == 7)
        format.channels = 8;
    return format;
}

bool IsAac(const SampleDescription& d) {
    return d.codecCode == FourCC("mp4a") && d.objectType != 0x69 && d.objectType != 0x6B;
}

void BuildWaveFormat(TrackInfo& t, const SampleDescription& d) {
    WaveFormat& w = t.waveFormat;
    w = WaveFormat{};
    w.samplesPerSec = d.sampleRate;
    w.channels = d.channelCount;
    w.bitsPerSample = d.sampleSize;
    w.blockAlign =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(w.bitsPerSample) * w.channels / 8);
    t.readItemSize = 1;
    t.signedBytesToUnsigned = false;

    const std::uint32_t code = d.codecCode;
    if (code == FourCC("raw ")) {
        w.formatTag = kTagPcm;
        w.bitsPerSample = 8;
        w.blockAlign = w.channels;
    } else if ((code == FourCC("twos") || code == FourCC("sowt")) && d.sampleSize == 8) {
        // Signed 8-bit samples: wave-format 8-bit PCM is unsigned, so the reader flips the sign.
        w.formatTag = kTagPcm;
        w.bitsPerSample = 8;
        w.blockAlign = w.channels;
        t.signedBytesToUnsigned = true;
    } else if (code == FourCC("twos")) {
        w.formatTag = kTagPcm;
        w.bitsPerSample = 16;
        t.readItemSize = 2;
    } else if (code == FourCC("sowt")) {
        w.formatTag = kTagPcm;
        w.bitsPerSample = 16;
    } else if (code == FourCC("mp4a") && (d.objectType == 0x69 || d.objectType == 0x6B)) {
        // MPEG-1/2 audio (MP3) carried under the MPEG-4 audio code.
        w.formatTag = kTagMp3;
    } else if (code == FourCC("mp4a")) {
        w.formatTag = kTagAac;
        w.extra.assign(2, 0);
        AppendExtra(w, d.extension);
        // MPEG-4 files store 2 channels whatever the coding has; the configuration tells.
        if (const std::uint16_t channels = ReadAacConfigFormat(d.extension).channels;
            channels != 0) {
            w.channels = channels;
            w.blockAlign = static_cast<std::uint16_t>(static_cast<std::uint32_t>(w.bitsPerSample) *
                                                      channels / 8);
        }
    } else if (code == FourCC(".mp3")) {
        w.formatTag = kTagMp3;
    } else if (code == FourCC("ima4")) {
        // QuickTime IMA: 34-byte packets per channel. ("ms" 0x0011 is IMA in wave-format blocks,
        // whose layout its stored wave-format record describes; it is read by the "ms" rule below.)
        w.formatTag = kTagQuickTimeIma;
        w.bitsPerSample = 4;
        w.blockAlign = static_cast<std::uint16_t>(34u * w.channels);
        w.extra.assign(2, 0);
        StoreLE16(w.extra.data(), 65);
        const std::uint64_t ch = w.channels;
        w.avgBytesPerSec =
            ch == 0 ? 0 : ClampToU32(2 * ch * w.samplesPerSec * 34 * ch / (128 * ch));
    } else if (code == FourCC("samr")) {
        w.formatTag = kTagAmr;
        w.channels = 1;
        w.extra.assign(2, 0);
    } else if ((code >> 16) == 0x6D73) {  // "ms" followed by a wave-format tag
        if (!CopyStoredWaveFormat(d, w)) w.formatTag = static_cast<std::uint16_t>(code & 0xFFFF);
    } else {
        w.formatTag = kTagOther;
        std::vector<std::uint8_t> extra;
        AppendLE32(extra, 0);
        AppendLE32(extra, code);
        AppendLE32(extra, d.samplesPerPacket);
        AppendLE32(extra, d.bytesPerPacket);
        AppendLE32(extra, d.bytesPerFrame);
        AppendLE32(extra, d.bytesPerSample);
        w.extra = std::move(extra);
        AppendExtra(w, d.extension);
    }
    if (w.avgBytesPerSec == 0)
        w.avgBytesPerSec = static_cast<std::uint32_t>(w.blockAlign) * w.samplesPerSec;
}

// The pre-roll of Opus after a seek. 80 ms are the least a decoder needs to converge; on a tone a
// fresh decoder is still some 28 dB off a linear decode after them, and 50 to 58 dB after 160 ms.
constexpr std::uint32_t kOpusPreRoll = 48000 * 160 / 1000;

bool HasUnframedPackets(const TrackInfo& t) {
    const std::uint32_t code = t.CodecCode();
    return code == FourCC("alac") || code == FourCC("Opus");
}

// ALAC and Opus packets carry no length of their own, so their decoder takes them one by one.
// ALAC's cookie tells the channels and the rate (an MPEG-4 description has no room for a rate
// above 65535 Hz). Opus decodes at 48 kHz whatever rate the description states, and its "dOps"
// tells the channels and the pre-skip.
void SetPacketCoding(TrackInfo& t, SampleDescription& d) {
    const std::uint32_t code = d.codecCode;
    if (!HasUnframedPackets(t)) return;
    t.packetReads = true;
    if (code == FourCC("alac")) {
        if (const auto cookie = AlacMagicCookie(d.extension.data(), d.extension.size())) {
            d.channelCount = cookie->channels;
            if (cookie->sampleRate != 0) d.sampleRate = cookie->sampleRate;
        }
        return;
    }
    d.sampleRate = 48000;
    t.preRollSamples = kOpusPreRoll;
    if (const auto config = ReadOpusConfig(d.extension.data(), d.extension.size())) {
        d.channelCount = config->channels;
        t.primingSamples = config->preSkip;
    }
}

}  // namespace

void SpreadConstantPacketSizes(TrackInfo& t, std::uint64_t fileSize) {
    if (!HasUnframedPackets(t) || t.constantSampleSize <= 1) return;
    const std::uint64_t count =
        std::min<std::uint64_t>(t.sampleCount, fileSize / t.constantSampleSize);
    t.sampleSizes.assign(static_cast<std::size_t>(count), t.constantSampleSize);
    t.sampleCount = static_cast<std::uint32_t>(count);
    t.constantSampleSize = 0;
}

void FinishSoundTrack(TrackInfo& t) {
    if (t.sampleDescriptions.empty() || t.sampleCount == 0) return;
    SampleDescription& d = t.sampleDescriptions.front();
    EsdsConfig esds;
    if (FindEsds(d.extension.data(), d.extension.size(), esds)) d.objectType = esds.objectType;
    ReduceToDecoderSpecificInfo(d.extension);
    SetPacketCoding(t, d);
    // A rate above 65535 Hz does not fit the description's 16.16 field, which MPEG-4 writers
    // leave 0 then (96 kHz AAC); the decoder configuration holds the rate.
    if (d.sampleRate == 0 && IsAac(d)) d.sampleRate = ReadAacConfigFormat(d.extension).sampleRate;
    // Otherwise a description that gives its channels but no rate counts its samples in the media
    // time scale (writers of sound tracks set it to the sample rate).
    if (d.sampleRate == 0 && d.channelCount != 0) d.sampleRate = t.mediaTimeScale;

    std::uint64_t units = 0;
    for (const TimeToSampleEntry& e : t.timeToSample) {
        units = SaturatingAdd(units, static_cast<std::uint64_t>(e.sampleCount) * e.sampleDelta);
    }
    t.durationUnits = units;
    t.durationMs = MulDiv(units, 1000, t.mediaTimeScale);
    t.sampleTotal = MulDiv(t.durationMs, d.sampleRate, 1000);
    // A version 1 description that leaves its samples per packet 0 describes no packets either.
    const bool derived = d.version == 0 || d.samplesPerPacket == 0;
    if (derived) SetPacketLayout(t, d);
    BuildWaveFormat(t, d);
    // Uncompressed PCM without stored packet fields has one sample per packet; its frames take the
    // block alignment, which the sample reader needs to tell audio samples from bytes.
    const std::uint32_t code = d.codecCode;
    if (derived && t.waveFormat.blockAlign != 0 &&
        (code == FourCC("twos") || code == FourCC("sowt") || code == FourCC("raw "))) {
        d.bytesPerFrame = t.waveFormat.blockAlign;
    }
    t.finished = true;
}

}  // namespace zep
