// Cutting coded sound into frames by the headers each coding puts in front of its frames, so that
// a written movie stores one sample per coded frame.
#include "movie_writing.h"

namespace zep {
namespace {

constexpr std::uint16_t kTagMp3 = 0x55;
constexpr std::uint16_t kTagAmr = 0x136;
constexpr std::uint16_t kTagAac = 0xA106;

// ADTS: a 7-byte header (9 with a CRC) whose 13-bit frame length covers header and access unit.
// Frames of more than one raw data block cannot be one MPEG-4 sample and are not split.
bool SplitAdts(const std::uint8_t* b, std::uint32_t size, std::vector<CodedFrame>& frames) {
    for (std::uint32_t pos = 0; pos < size;) {
        if (size - pos < 7) return false;
        const std::uint8_t* h = b + pos;
        if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return false;  // sync word, layer 0
        const std::uint32_t header = (h[1] & 1) ? 7 : 9;
        const std::uint32_t length = ((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5);
        if ((h[6] & 3) != 0 || length <= header || length > size - pos) return false;
        frames.push_back({pos + header, length - header, 1024});
        pos += length;
    }
    return true;
}

// AMR narrowband storage frames: a header byte whose frame type gives the size.
bool SplitAmr(const std::uint8_t* b, std::uint32_t size, std::vector<CodedFrame>& frames) {
    static constexpr std::uint32_t kBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32,
                                                 6,  1,  1,  1,  1,  1,  1,  1};
    for (std::uint32_t pos = 0; pos < size;) {
        if (b[pos] & 0x83) return false;  // padding bits are 0
        const std::uint32_t length = kBytes[(b[pos] >> 3) & 0x0F];
        if (length > size - pos) return false;
        frames.push_back({pos, length, 160});
        pos += length;
    }
    return true;
}

// MPEG audio frames (layers I to III of MPEG-1, 2 and 2.5): the size follows from the bit rate,
// the sample rate and the padding bit of the 4-byte header.
bool SplitMpegAudio(const std::uint8_t* b, std::uint32_t size, std::vector<CodedFrame>& frames) {
    static constexpr std::uint16_t kRates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    static constexpr std::uint16_t kBitRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 II, III
    };
    for (std::uint32_t pos = 0; pos < size;) {
        if (size - pos < 4) return false;
        const std::uint8_t* h = b + pos;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
        const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = 4 - ((h[1] >> 1) & 3);
        const int bitRateIndex = h[2] >> 4;
        const int rateIndex = (h[2] >> 2) & 3;
        if (version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
            return false;
        const bool mpeg1 = version == 3;
        const std::uint32_t rate = kRates[mpeg1 ? 0 : version == 2 ? 1 : 2][rateIndex];
        const int table = mpeg1 ? layer - 1 : layer == 1 ? 3 : 4;
        const std::uint32_t bitRate = kBitRates[table][bitRateIndex] * 1000u;
        const std::uint32_t padding = (h[2] >> 1) & 1;
        std::uint32_t length = 0;
        std::uint32_t samples = 0;
        if (layer == 1) {
            length = (12 * bitRate / rate + padding) * 4;
            samples = 384;
        } else if (layer == 2 || mpeg1) {
            length = 144 * bitRate / rate + padding;
            samples = 1152;
        } else {
            length = 72 * bitRate / rate + padding;
            samples = 576;
        }
        if (length < 4 || length > size - pos) return false;
        frames.push_back({pos, length, samples});
        pos += length;
    }
    return true;
}

}  // namespace

bool SplitCodedFrames(std::uint16_t formatTag, const std::uint8_t* bytes, std::uint32_t size,
                      std::vector<CodedFrame>& frames) {
    frames.clear();
    bool whole = false;
    switch (formatTag) {
        case kTagAac:
            whole = SplitAdts(bytes, size, frames);
            break;
        case kTagAmr:
            whole = SplitAmr(bytes, size, frames);
            break;
        case kTagMp3:
            whole = SplitMpegAudio(bytes, size, frames);
            break;
        default:
            break;
    }
    if (!whole) frames.clear();
    return whole && !frames.empty();
}

std::vector<std::uint8_t> AacConfigOf(const WaveFormat& f) {
    if (f.extra.size() > 2) return std::vector<std::uint8_t>(f.extra.begin() + 2, f.extra.end());
    static constexpr std::uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};
    std::uint32_t index = 4;
    for (std::uint32_t i = 0; i < 13; ++i)
        if (kRates[i] == f.samplesPerSec) index = i;
    const std::uint32_t channels = f.channels > 7 ? 7 : f.channels;
    // Object type 2 (low complexity), frequency index, channel configuration.
    return {static_cast<std::uint8_t>((2 << 3) | (index >> 1)),
            static_cast<std::uint8_t>(((index & 1) << 7) | (channels << 3))};
}

}  // namespace zep
