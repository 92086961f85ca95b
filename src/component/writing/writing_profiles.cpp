/*
 * Turns a profile number into the settings a track is written with, by scanning two constant
 * tables, one for video and one for audio. BuildWritingFormat checks size and rate, then fills a
 * whole video format from the matching row, while WritingFormatName goes back from a codec code to
 * a name. For sound, AudioWritingProfileOf copies a row out, and AudioProfileCarries then judges a
 * rate and channel count against those settings. Nothing here changes after start-up, so the calls
 * share no state.
 */
#include "writing/writing_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "container/four_cc.h"

namespace zep {
namespace {

constexpr double kMaxFrameRate = 1000;

// The profile number is the key; the code is not, since several rows share one.
struct VideoProfile {
    LONG profile;
    std::uint32_t code;
    const char* name;
    std::uint32_t spatialQuality;
    std::uint32_t depth;
};

// MPEG-4 profiles 2 to 6 differ only in their spatial quality, which chooses the encoder's motion
// search and quantiser. Profile 7 has no compressor here; its format is kept for what a host may
// read back.
constexpr VideoProfile kVideoProfiles[] = {
    {1, FourCC("tiff"), "TIFF", 512, 32},
    {2, FourCC("mp4v"), "MPEG-4 Video", 1024, 24},
    {3, FourCC("mp4v"), "MPEG-4 Video", 512, 24},
    {4, FourCC("mp4v"), "MPEG-4 Video", 256, 24},
    {5, FourCC("mp4v"), "MPEG-4 Video", 128, 24},
    {6, FourCC("mp4v"), "MPEG-4 Video", 64, 24},
    {7, FourCC("SVQ3"), "Sorenson Video 3", 512, 24},
    {8, FourCC("SVQ1"), "Sorenson Video", 300, 24},
    {9, FourCC("h263"), "H.263", 512, 24},
    {10, FourCC("avc1"), "H.264", 512, 24},
    {11, FourCC("apcn"), "Apple ProRes 422", 512, 24},
    {12, FourCC("ap4h"), "Apple ProRes 4444", 512, 32},  // the fourth byte coded as alpha
};

// The "SMI " atom of a Sorenson Video 3 description, then 4 zero bytes.
constexpr std::uint8_t kSorensonExtension[] = {0x00, 0x00, 0x00, 0x15, 'S',  'M',  'I',  ' ',  'S',
                                               'E',  'Q',  'H',  0x00, 0x00, 0x00, 0x05, 0xE2, 0xC0,
                                               0x21, 0x1D, 0xC0, 0x00, 0x00, 0x00, 0x00};

// Stores the name as a length byte followed by its characters, the rest zero: "TIFF" becomes 4, T,
// I, F, F. The length is not checked against the field, so a name added to the table must leave
// room for the length byte.
void SetCompressorName(VideoFormat& format, const char* name) {
    std::memset(format.compressorName, 0, sizeof format.compressorName);
    const std::size_t length = std::strlen(name);
    format.compressorName[0] = static_cast<std::uint8_t>(length);
    std::memcpy(format.compressorName + 1, name, length);
}

struct AudioProfileRow {
    LONG profile;
    AudioWritingProfile settings;
};

constexpr const char* kAmrName = "AMR ACELP Narrowband";
using E = AudioWritingProfile::Encoder;
// The inner values are positional, in the member order of AudioWritingProfile: coding, encoder,
// bit rate, AMR mode, forced format, name. Row 13 therefore has bit rate 0, mode 7 and the forced
// format; reordering the struct's members would shift the values.
constexpr AudioProfileRow kAudioProfiles[] = {
    {1, {codecs::kCodingPcm, E::kPcm, 0, 0, false, "PCM"}},
    {2, {codecs::kCodingMp3, E::kMp3, 320, 0, false, "MPEG Layer 3"}},
    {3, {codecs::kCodingMp3, E::kMp3, 192, 0, false, "MPEG Layer 3"}},
    {4, {codecs::kCodingMp3, E::kMp3, 128, 0, false, "MPEG Layer 3"}},
    {5, {codecs::kCodingMp3, E::kMp3, 96, 0, false, "MPEG Layer 3"}},
    {6, {codecs::kCodingMp3, E::kMp3, 64, 0, false, "MPEG Layer 3"}},
    {7, {codecs::kCodingAac, E::kAac, 320, 0, false, "MPEG 2/4 (AAC)"}},
    {8, {codecs::kCodingAac, E::kAac, 192, 0, false, "MPEG 2/4 (AAC)"}},
    {9, {codecs::kCodingAac, E::kAac, 128, 0, false, "MPEG 2/4 (AAC)"}},
    {10, {codecs::kCodingAac, E::kAac, 96, 0, false, "MPEG 2/4 (AAC)"}},
    {11, {codecs::kCodingAac, E::kAac, 64, 0, false, "MPEG 2/4 (AAC)"}},
    {12, {codecs::kCodingAmrFormat, E::kAmrFormat, 0, 0, false, kAmrName}},
    {13, {codecs::kCodingAmr, E::kAmr, 0, 7, true, kAmrName}},
    {14, {codecs::kCodingAmr, E::kAmr, 0, 4, true, kAmrName}},
    {15, {codecs::kCodingAmr, E::kAmr, 0, 0, true, kAmrName}},
};

constexpr LONG kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};
constexpr LONG kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Scans linearly, so the rate tables may stand in any order; one of them descends and the other
// ascends.
template <std::size_t N>
bool OneOf(const LONG (&rates)[N], LONG rate) {
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

}  // namespace

bool BuildWritingFormat(LONG width, LONG height, double frameRate, LONG profile,
                        VideoFormat& format) {
    // Integer division drops the remainder: 639 becomes 636, and 3 becomes 0, which the check
    // below refuses.
    const LONG roundedWidth = width / 4 * 4;
    const LONG roundedHeight = height / 4 * 4;
    // Written tracks and the encoders take rates up to 1000 frames a second.
    if (!std::isfinite(frameRate) || !(frameRate > 0) || frameRate > kMaxFrameRate ||
        roundedWidth < 4 || roundedHeight < 4)
        return false;
    // Widened before multiplying, because the product can exceed 32 bits. The limit counts 4 bytes
    // a pixel whatever the profile's depth: 23168 x 23168 takes 2147024896 bytes and passes, 23172
    // x 23172 takes 2147766336 and is refused.
    if (std::uint64_t(roundedWidth) * std::uint64_t(roundedHeight) * 4 >
        std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return false;

    // A profile no encoder stands behind would write a track no reader can decode.
    const VideoProfile* row = nullptr;
    // The scan does not stop at a match, so a repeated profile number would take its last row
    // here, but its first in AudioWritingProfileOf.
    for (const VideoProfile& candidate : kVideoProfiles) {
        if (candidate.profile == profile) row = &candidate;
    }
    if (row == nullptr) return false;

    VideoFormat built;
    built.width = static_cast<std::uint32_t>(roundedWidth);
    built.height = static_cast<std::uint32_t>(roundedHeight);
    built.depth = 24;
    built.frameRate = frameRate;
    built.colorTableId = -1;
    built.temporalQuality = 0;
    built.horizontalResolution = 72;
    built.verticalResolution = 72;
    built.codecCode = row->code;
    built.spatialQuality = row->spatialQuality;
    built.depth = row->depth;
    SetCompressorName(built, row->name);
    // The one coding whose description extension is fixed in advance. For the others
    // WritingSession::Describe can set it from the first coded frame; both places keep
    // extensionSize equal to the extension's length.
    if (built.codecCode == FourCC("SVQ3")) {
        built.extension.assign(std::begin(kSorensonExtension), std::end(kSorensonExtension));
        built.extensionSize = static_cast<std::uint32_t>(built.extension.size());
    }
    // The caller's format is replaced only here, once everything is built, so a refused profile or
    // size leaves it as it was.
    format = std::move(built);
    return true;
}

// The first row with the code answers, which is enough because rows sharing a code also share
// their name. The result is a constant string that the caller must not free, and it is never null.
const char* WritingFormatName(const VideoFormat& format) {
    for (const VideoProfile& row : kVideoProfiles) {
        if (row.code == format.codecCode) return row.name;
    }
    return "";
}

// On false, as for profile 0 or 16, settings keeps what it held. The copied name points to a
// string literal, so it stays valid for the whole run.
bool AudioWritingProfileOf(LONG profile, AudioWritingProfile& settings) {
    for (const AudioProfileRow& row : kAudioProfiles) {
        if (profile == row.profile) {
            settings = row.settings;
            return true;
        }
    }
    return false;
}

}  // namespace zep

namespace zep {

// Only the encoder decides, not the bit rate: 96000 Hz stereo is accepted for every AAC profile
// and refused for every MP3 one.
bool AudioProfileCarries(const AudioWritingProfile& profile, LONG rate, LONG channels) {
    using Encoder = AudioWritingProfile::Encoder;
    switch (profile.encoder) {
        case Encoder::kPcm:
            return channels >= 1 && channels <= 8;
        case Encoder::kAac:
            return channels >= 1 && channels <= 8 && OneOf(kAacRates, rate);
        case Encoder::kMp3:
            return channels >= 1 && channels <= 2 && OneOf(kMp3Rates, rate);
        case Encoder::kAmrFormat:
        case Encoder::kAmr:
        // Settings left at their defaults have this encoder, so they accept any rate and channel
        // count.
        case Encoder::kNone:
            return true;
    }
    // Reached only by a value outside the enumeration; with no default case, a compiler can warn
    // when a new encoder is not handled above.
    return false;
}

}  // namespace zep
