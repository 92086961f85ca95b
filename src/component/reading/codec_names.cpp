#include "component/codec_names.h"

#include "container/four_cc.h"

namespace zep {
namespace {

struct AudioName {
    std::uint32_t code;
    const char* name;
};

// Codes as the movie stores them; ReversedCode below adds the byte-reversed spelling of the rows
// that have one (for example "wala" for "alaw").
constexpr AudioName kAudioNames[] = {
    {FourCC("alaw"), "A-Law"},
    {FourCC("ulaw"), "u-Law"},
    {FourCC("twos"), "PCM"},
    {FourCC("sowt"), "PCM"},
    {FourCC("raw "), "PCM"},
    {FourCC("in24"), "PCM"},
    {FourCC("in32"), "PCM"},
    {FourCC("NONE"), "PCM"},
    {FourCC("samr"), "AMR Narrowband"},
    {FourCC(".mp3"), "MPEG layer-3"},
    {0x6D730055u, "MPEG layer-3"},  // "ms" followed by the wave format tag 0x0055
    {FourCC("mp4a"), "MPEG2/4 Audio"},
    {FourCC("ima4"), "IMA ADPCM 4:1"},
    {FourCC("QDM2"), "QDesign Music 2"},
    {FourCC("QDMC"), "QDesign Music"},
    {FourCC("MAC6"), "MACE 6:1"},
    {FourCC("MAC3"), "MACE 3:1"},
    {FourCC("lpcm"), "PCM"},
    {FourCC("ac-3"), "AC-3"},
    {FourCC("ec-3"), "Enhanced AC-3"},
    {FourCC("fLaC"), "FLAC"},
    {FourCC("alac"), "Apple Lossless"},
    {FourCC("Opus"), "Opus"},
};

// The rows also known with their four bytes reversed.
constexpr std::uint32_t kReversible[] = {
    FourCC("alaw"), FourCC("ulaw"), FourCC("samr"), FourCC("mp4a"), FourCC("ima4"),
    FourCC("QDM2"), FourCC("QDMC"), FourCC("MAC6"), FourCC("MAC3"),
};

constexpr std::uint32_t ReversedCode(std::uint32_t code) {
    return (code >> 24) | ((code >> 8) & 0xFF00u) | ((code << 8) & 0xFF0000u) | (code << 24);
}

bool IsReversible(std::uint32_t code) {
    for (std::uint32_t c : kReversible) {
        if (c == code) return true;
    }
    return false;
}

// Names for video codings whose movie leaves the compressor name empty, as many MP4 writers do.
// A code not listed keeps the traditional "H.263".
struct VideoName {
    std::uint32_t code;
    const char16_t* name;
};

constexpr VideoName kVideoNames[] = {
    {FourCC("avc1"), u"H.264"},
    {FourCC("avc3"), u"H.264"},
    {FourCC("hvc1"), u"HEVC"},
    {FourCC("hev1"), u"HEVC"},
    {FourCC("mp4v"), u"MPEG-4 Video"},
    {FourCC("SVQ1"), u"Sorenson Video"},
    {FourCC("SVQ3"), u"Sorenson Video 3"},
    {FourCC("tiff"), u"TIFF"},
    {FourCC("jpeg"), u"Photo - JPEG"},
    {FourCC("png "), u"PNG"},
    {FourCC("apcn"), u"Apple ProRes 422"},
    {FourCC("ap4h"), u"Apple ProRes 4444"},
    {FourCC("av01"), u"AV1"},
    {FourCC("vp09"), u"VP9"},
};

}  // namespace

std::string AudioCodecName(std::uint32_t codecCode) {
    for (const AudioName& row : kAudioNames) {
        if (row.code == codecCode) return row.name;
        if (IsReversible(row.code) && ReversedCode(row.code) == codecCode) return row.name;
    }
    return {};
}

std::u16string VideoCodecName(const VideoFormat& format) {
    constexpr std::size_t kMaxLength = sizeof format.compressorName - 1;
    std::size_t length = format.compressorName[0];
    if (length > kMaxLength) length = kMaxLength;
    std::u16string name;
    for (std::size_t i = 1; i <= length && format.compressorName[i] != 0; ++i)
        name.push_back(static_cast<char16_t>(format.compressorName[i]));
    if (!name.empty()) return name;
    for (const VideoName& row : kVideoNames) {
        if (row.code == format.codecCode) return row.name;
    }
    return u"H.263";
}

}  // namespace zep
