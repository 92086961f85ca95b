// The sound codings a movie is written with, by wave-format tag: the codec code of the sample
// description, its version and packet fields, its extension, and how its samples are counted.
#include "container/four_cc.h"
#include "movie_writing.h"

namespace zep {
namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagALaw = 6;
constexpr std::uint16_t kTagULaw = 7;
constexpr std::uint16_t kTagMp3 = 0x55;
constexpr std::uint16_t kTagAmr = 0x136;
constexpr std::uint16_t kTagQuickTimeIma = 0x0BC9;
constexpr std::uint16_t kTagAac = 0xA106;

// Bytes of one AMR narrowband frame (its header byte included) by mode 0 to 7.
constexpr std::uint32_t kAmrFrameBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};

}  // namespace

SoundCoding SoundCodingOf(const WaveFormat& f) {
    SoundCoding c;
    const std::uint32_t channels = f.channels;
    switch (f.formatTag) {
        case kTagQuickTimeIma:
            c.codecCode = FourCC("ima4");
            c.version = 1;
            c.samplesPerPacket = 64;
            c.bytesPerPacket = 34;
            // Per sample frame: one 34-byte packet per channel (68 and 4 for stereo).
            c.bytesPerFrame = 34 * channels;
            c.bytesPerSample = 2 * channels;
            c.blockBytes = 34 * channels;
            c.blockSamples = 64;
            return c;
        case kTagAac:
            c.codecCode = FourCC("mp4a");
            c.packetised = true;
            c.samplesPerFrame = 1024;
            c.version = 1;
            c.compressionId = -2;
            c.samplesPerPacket = 1024;
            c.bytesPerPacket = 1;
            c.bytesPerFrame = channels;
            c.bytesPerSample = channels;
            c.extension = SoundCoding::Extension::kAacWave;
            return c;
        case kTagAmr: {
            c.codecCode = FourCC("samr");
            c.packetised = true;
            c.samplesPerFrame = 160;
            c.version = 1;
            c.compressionId = -2;
            c.samplesPerPacket = 160;
            const std::uint32_t mode = f.extra.size() >= 2 ? (f.extra[0] | (f.extra[1] << 8)) : 7;
            c.bytesPerPacket = c.bytesPerFrame = kAmrFrameBytes[mode < 8 ? mode : 7];
            c.bytesPerSample = 2;
            c.extension = SoundCoding::Extension::kAmrWave;
            return c;
        }
        case kTagMp3:
            c.codecCode = 0x6D730055;  // "ms" 00 55
            c.packetised = true;
            c.samplesPerFrame = f.samplesPerSec < 32000 ? 576 : 1152;
            c.version = 1;
            c.compressionId = -2;
            c.samplesPerPacket = 1152 * channels;
            c.bytesPerPacket = 417;
            c.bytesPerFrame = 417 * channels;
            c.bytesPerSample = channels;
            c.extension = SoundCoding::Extension::kMsWave;
            return c;
        case kTagPcm:
            if (f.bitsPerSample == 8) {
                c.codecCode = FourCC("raw ");  // unsigned 8-bit, as wave-format PCM stores it
                c.sampleSize = 8;
                c.blockBytes = channels;
            } else {
                c.codecCode = FourCC("sowt");
                c.blockBytes = 2 * channels;
            }
            c.blockSamples = 1;
            return c;
        case kTagALaw:
        case kTagULaw:
            c.codecCode = f.formatTag == kTagALaw ? FourCC("alaw") : FourCC("ulaw");
            c.blockBytes = channels;
            c.blockSamples = 1;
            return c;
        default:
            c.codecCode = 0x6D730000u | f.formatTag;  // "ms" and the tag, high byte first
            c.extension = SoundCoding::Extension::kMsWave;
            return c;
    }
}

}  // namespace zep
