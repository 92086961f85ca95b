// The "stsd" entries of written tracks as records (atoms/ lays them out): the video description
// with the format's extension bytes and its colour and aspect tags, and the sound description of
// each coding with its "wave" extension and, above two channels, its channel layout.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "container/aac_default_descriptor.h"
#include "container/big_endian.h"
#include "container/esds.h"
#include "container/four_cc.h"
#include "movie_writing.h"

namespace zep {
namespace {

void AppendCode(std::vector<std::uint8_t>& out, std::uint32_t code) {
    AppendU32(out, code);
}

// What a written video description says of itself: version 2, revision 12, 72 pixels per inch.
constexpr std::uint16_t kVideoDescriptionVersion = 2;
constexpr std::uint16_t kVideoDescriptionRevision = 12;
constexpr std::uint32_t kPixelsPerInch = 72;

// The compressor name of a video description: a length byte and the name, 32 bytes in all.
void CompressorName(std::uint32_t code, std::uint8_t (&out)[32]) {
    const char* name = "";
    if (code == FourCC("mp4v")) name = "MPEG-4 Video";
    if (code == FourCC("tiff")) name = "TIFF";
    if (code == FourCC("h263")) name = "H.263";
    if (code == FourCC("SVQ1")) name = "Sorenson Video";
    if (code == FourCC("SVQ3")) name = "Sorenson Video 3";
    if (code == FourCC("avc1")) name = "H.264";
    if (code == FourCC("apcn")) name = "Apple ProRes 422";
    if (code == FourCC("ap4h")) name = "Apple ProRes 4444";
    const std::size_t length = std::strlen(name);
    out[0] = static_cast<std::uint8_t>(length);
    std::memcpy(out + 1, name, length);
}

// Where the whole atoms at the start of an extension end: a terminator (an atom of size 0, or the
// 4 zero bytes some codecs end their configuration with) or its end.
std::size_t EndOfAtoms(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        const std::uint32_t size = LoadU32(bytes.data() + at);
        if (size < 8 || size > bytes.size() - at) break;
        at += size;
    }
    return at;
}

// The atoms of type among the first end bytes of an extension, each as its offset and size.
std::vector<std::pair<std::size_t, std::size_t>> AtomsOf(const std::vector<std::uint8_t>& bytes,
                                                         std::size_t end, const char (&type)[5]) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t at = 0; at < end; at += LoadU32(bytes.data() + at))
        if (std::memcmp(bytes.data() + at + 4, type, 4) == 0)
            found.emplace_back(at, LoadU32(bytes.data() + at));
    return found;
}

// The tags a written picture description carries after the codec's own atoms (before a terminator
// they end with): "colr" with the colour the encoder was fed (QuickTime's "nclc", or in ISO files
// "nclx" with the range, as ffmpeg writes them) in place of any the extension held, and "pasp" for
// square pixels where the extension says nothing of them.
void AppendPictureTags(std::vector<std::uint8_t>& extension,
                       const std::optional<ColourDescription>& colour, bool iso) {
    std::size_t end = EndOfAtoms(extension);
    std::vector<std::uint8_t> tags;
    AtomBuffer atoms(tags);
    if (colour) {
        const auto old = AtomsOf(extension, end, "colr");
        for (auto it = old.rbegin(); it != old.rend(); ++it) {
            extension.erase(
                extension.begin() + static_cast<std::ptrdiff_t>(it->first),
                extension.begin() + static_cast<std::ptrdiff_t>(it->first + it->second));
            end -= it->second;
        }
        const std::size_t colr = atoms.Begin("colr");
        AppendU32(tags, FourCC(iso ? "nclx" : "nclc"));
        AppendU16(tags, colour->primaries);
        AppendU16(tags, colour->transfer);
        AppendU16(tags, colour->matrix);
        if (iso) AppendU8(tags, colour->range == ColourDescription::Range::kFull ? 0x80 : 0);
        atoms.End(colr);
    }
    if (AtomsOf(extension, end, "pasp").empty()) {
        const std::size_t pasp = atoms.Begin("pasp");
        AppendU32(tags, 1);
        AppendU32(tags, 1);
        atoms.End(pasp);
    }
    extension.insert(extension.begin() + static_cast<std::ptrdiff_t>(end), tags.begin(),
                     tags.end());
}

void AppendSmallAtom(AtomBuffer& atoms, const char (&type)[5], std::uint32_t value) {
    const std::size_t at = atoms.Begin(type);
    AppendU32(atoms.bytes, value);
    atoms.End(at);
}

// "wave" for AAC: "frma", "mp4a", the "esds" built from the encoder's decoder configuration,
// "srcq" and the terminator.
void AppendAacWave(std::vector<std::uint8_t>& out, const WaveFormat& f) {
    AtomBuffer atoms(out);
    const std::size_t wave = atoms.Begin("wave");
    AppendSmallAtom(atoms, "frma", FourCC("mp4a"));
    AppendSmallAtom(atoms, "mp4a", 0);
    const std::size_t esds = atoms.Begin("esds");
    EsdsConfig config;
    config.objectType = 0x40;  // MPEG-4 audio
    config.streamType = 0x15;  // audio
    config.bufferSize = 6144;
    const std::uint32_t bitRate = f.avgBytesPerSec * 8;
    config.maxBitRate = bitRate ? bitRate : LoadU32(kAacDefaultDescriptor.data() + 22);
    config.avgBitRate = bitRate ? bitRate : LoadU32(kAacDefaultDescriptor.data() + 26);
    const std::vector<std::uint8_t> asc = AacConfigOf(f);
    AppendEsdsBody(out, config, asc);
    atoms.End(esds);
    AppendSmallAtom(atoms, "srcq", 96);
    AppendU32(out, 8);  // terminator
    AppendU32(out, 0);
    atoms.End(wave);
}

// "wave" for AMR: "frma", "enda", the "samr" decoder atom and the terminator, then eight bytes
// QuickTime leaves there.
void AppendAmrWave(std::vector<std::uint8_t>& out, const WaveFormat& f) {
    AtomBuffer atoms(out);
    const std::size_t wave = atoms.Begin("wave");
    AppendSmallAtom(atoms, "frma", FourCC("samr"));
    const std::size_t enda = atoms.Begin("enda");
    AppendU16(out, 0);
    atoms.End(enda);
    const std::uint32_t mode = f.extra.size() >= 2 ? (f.extra[0] | (f.extra[1] << 8)) : 7;
    const std::size_t samr = atoms.Begin("samr");
    AppendCode(out, FourCC("appl"));  // vendor
    out.push_back(1);                 // decoder version
    out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(1u << (mode & 31)));
    out.push_back(0);  // mode change period
    out.push_back(1);  // frames per sample
    atoms.End(samr);
    AppendU32(out, 8);  // terminator
    AppendU32(out, 0);
    for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x05, 0x66, 0x00, 0x86})
        out.push_back(b);
    atoms.End(wave);
}

// "wave" for codings named "ms" and a wave-format tag: "frma", an atom of the codec code holding
// the whole wave-format record, "enda" and the terminator. Every size is written whole.
void AppendMsWave(std::vector<std::uint8_t>& out, const WaveFormat& f, std::uint32_t code) {
    AtomBuffer atoms(out);
    const std::size_t wave = atoms.Begin("wave");
    AppendSmallAtom(atoms, "frma", code);
    const std::size_t record = out.size();
    AppendU32(out, 0);
    AppendCode(out, code);
    f.AppendTo(out);
    StoreU32(out.data() + record, static_cast<std::uint32_t>(out.size() - record));
    const std::size_t enda = atoms.Begin("enda");
    AppendU16(out, 0);
    atoms.End(enda);
    AppendU32(out, 8);  // terminator
    AppendU32(out, 0);
    atoms.End(wave);
}

// "chan" for more than two channels: the layout as a channel bitmap (left 1, right 2, centre 4,
// low frequency 8, left and right surround 0x10 and 0x20, centre surround 0x100, left and right
// surround direct 0x200 and 0x400) of the channels in wave-format order: 3.0, 4.0, 5.0, 5.1, 6.1
// and 7.1.
void AppendChannelLayout(std::vector<std::uint8_t>& out, std::uint16_t channels) {
    static constexpr std::uint32_t kBitmaps[9] = {0,     0,     0,     0x007, 0x107,
                                                  0x037, 0x03F, 0x13F, 0x63F};
    if (channels <= 2 || channels > 8) return;
    constexpr std::uint32_t kUseChannelBitmap = 0x10000;
    AtomBuffer atoms(out);
    const std::size_t chan = atoms.Begin("chan");
    AppendU32(out, 0);  // version and flags
    AppendU32(out, kUseChannelBitmap);
    AppendU32(out, kBitmaps[channels]);
    AppendU32(out, 0);  // no channel descriptions
    atoms.End(chan);
}

}  // namespace

SampleDescription VideoDescriptionOf(const WrittenTrack& t) {
    const VideoFormat& v = t.video;
    SampleDescription d;
    d.codecCode = v.codecCode;
    d.dataReferenceIndex = 1;
    d.version = kVideoDescriptionVersion;
    d.revision = kVideoDescriptionRevision;
    d.temporalQuality = v.temporalQuality;
    d.spatialQuality = v.spatialQuality;
    d.width = static_cast<std::uint16_t>(v.width);
    d.height = static_cast<std::uint16_t>(v.height);
    d.horizontalResolution = d.verticalResolution = kPixelsPerInch;
    d.frameCount = 1;
    CompressorName(v.codecCode, d.compressorName);
    d.depth = static_cast<std::uint16_t>(v.depth);
    const std::size_t extension = std::min<std::size_t>(v.extensionSize, v.extension.size());
    d.extension.assign(v.extension.begin(),
                       v.extension.begin() + static_cast<std::ptrdiff_t>(extension));
    AppendPictureTags(d.extension, v.colour, t.isoColour);
    return d;
}

SampleDescription SoundDescriptionOf(const WrittenTrack& t) {
    const WaveFormat& f = t.wave;
    const SoundCoding& c = t.sound;
    SampleDescription d;
    d.codecCode = c.codecCode;
    d.dataReferenceIndex = 1;
    d.version = c.version;
    d.channelCount = f.channels;
    d.sampleSize = c.sampleSize;
    d.compressionId = static_cast<std::uint16_t>(c.compressionId);
    d.sampleRate = f.samplesPerSec;
    d.samplesPerPacket = c.samplesPerPacket;
    d.bytesPerPacket = c.bytesPerPacket;
    d.bytesPerFrame = c.bytesPerFrame;
    d.bytesPerSample = c.bytesPerSample;
    switch (c.extension) {
        case SoundCoding::Extension::kAacWave:
            AppendAacWave(d.extension, f);
            break;
        case SoundCoding::Extension::kAmrWave:
            AppendAmrWave(d.extension, f);
            break;
        case SoundCoding::Extension::kMsWave:
            AppendMsWave(d.extension, f, c.codecCode);
            break;
        case SoundCoding::Extension::kNone:
            break;
    }
    AppendChannelLayout(d.extension, f.channels);
    return d;
}

}  // namespace zep
