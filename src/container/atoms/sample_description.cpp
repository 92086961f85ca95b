// "stsd": the sample descriptions of a track. Video entries have 70 bytes of video fields after the
// 16-byte entry header; sound entries 20 bytes of sound fields, 16 more in version 1, 36 more in
// version 2 (which moves rate, channels, sample size and packet layout there). What follows is
// the entry's extension. For sound, the extension's first atom header is dropped (so a "wave" atom
// leaves its contents) unless that atom is "esds", which is kept whole. The writer appends entries
// of video and of version 0 or 1 sound with their extension as given; the listing describes them.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"
#include "container/esds.h"
#include "field_text.h"

namespace zep::atoms {
namespace {

constexpr std::uint32_t kEntryHeaderSize = 16;
constexpr std::uint32_t kVideoFieldsEnd = kEntryHeaderSize + 70;
constexpr std::uint32_t kSoundFieldsEnd = kEntryHeaderSize + 20;
constexpr std::uint32_t kSoundVersion1FieldsEnd = kSoundFieldsEnd + 16;
constexpr std::uint32_t kSoundVersion2FieldsEnd = kSoundFieldsEnd + 36;

void ReadVideoFields(const std::uint8_t* e, SampleDescription& d) {
    d.version = LoadU16(e + 16);
    d.revision = LoadU16(e + 18);
    d.vendor = LoadU32(e + 20);
    d.temporalQuality = LoadU32(e + 24);
    d.spatialQuality = LoadU32(e + 28);
    d.width = LoadU16(e + 32);
    d.height = LoadU16(e + 34);
    d.horizontalResolution = LoadU32(e + 36) >> 16;
    d.verticalResolution = LoadU32(e + 40) >> 16;
    d.dataSize = LoadU32(e + 44);
    d.frameCount = LoadU16(e + 48);
    std::memcpy(d.compressorName, e + 50, 32);
    d.depth = LoadU16(e + 82);
    d.colorTableId = static_cast<std::int16_t>(LoadU16(e + 84));
}

void ReadSoundFields(const std::uint8_t* e, SampleDescription& d) {
    d.version = LoadU16(e + 16);
    d.revision = LoadU16(e + 18);
    d.vendor = LoadU32(e + 20);
    d.channelCount = LoadU16(e + 24);
    d.sampleSize = LoadU16(e + 26);
    d.compressionId = LoadU16(e + 28);
    d.packetSize = LoadU16(e + 30);
    d.sampleRate = LoadU32(e + 32) >> 16;
    if (d.version == 1) {
        d.samplesPerPacket = LoadU32(e + 36);
        d.bytesPerPacket = LoadU32(e + 40);
        d.bytesPerFrame = LoadU32(e + 44);
        d.bytesPerSample = LoadU32(e + 48);
    } else if (d.version == 2) {
        // Version 2 keeps the rate as a 64-bit float and the channel count, sample size and
        // packet layout in 32-bit fields after the version 0 ones, which then hold fixed values.
        double rate = 0;
        const std::uint64_t bits = LoadU64(e + 40);
        static_assert(sizeof rate == sizeof bits);
        std::memcpy(&rate, &bits, sizeof rate);
        d.sampleRate = rate >= 1 && rate < 4294967296.0 ? static_cast<std::uint32_t>(rate) : 0;
        const std::uint32_t channels = LoadU32(e + 48);
        const std::uint32_t sampleBits = LoadU32(e + 56);
        d.channelCount = channels > 0xFFFF ? 0 : static_cast<std::uint16_t>(channels);
        d.sampleSize = sampleBits > 0xFFFF ? 0 : static_cast<std::uint16_t>(sampleBits);
        d.formatFlags = LoadU32(e + 60);
        d.bytesPerFrame = LoadU32(e + 64);
        d.samplesPerPacket = LoadU32(e + 68);
        d.bytesPerPacket = d.channelCount ? d.bytesPerFrame / d.channelCount : 0;
        d.bytesPerSample = d.sampleSize / 8;
    }
}

void AppendVideoFields(std::vector<std::uint8_t>& out, const SampleDescription& d) {
    AppendU16(out, d.version);
    AppendU16(out, d.revision);
    AppendU32(out, d.vendor);
    AppendU32(out, d.temporalQuality);
    AppendU32(out, d.spatialQuality);
    AppendU16(out, d.width);
    AppendU16(out, d.height);
    AppendU32(out, d.horizontalResolution << 16);
    AppendU32(out, d.verticalResolution << 16);
    AppendU32(out, d.dataSize);
    AppendU16(out, d.frameCount);
    out.insert(out.end(), d.compressorName, d.compressorName + sizeof d.compressorName);
    AppendU16(out, d.depth);
    AppendU16(out, static_cast<std::uint16_t>(d.colorTableId));
}

void AppendSoundFields(std::vector<std::uint8_t>& out, const SampleDescription& d) {
    AppendU16(out, d.version);
    AppendU16(out, d.revision);
    AppendU32(out, d.vendor);
    AppendU16(out, d.channelCount);
    AppendU16(out, d.sampleSize);
    AppendU16(out, d.compressionId);
    AppendU16(out, d.packetSize);
    // The 16.16 rate holds rates up to 65535 Hz; above, it is left 0 (as MPEG-4 writers leave it)
    // and readers take the rate from the media time scale, which is the sample rate.
    AppendU32(out, d.sampleRate <= 0xFFFF ? d.sampleRate << 16 : 0);
    if (d.version == 1) {
        AppendU32(out, d.samplesPerPacket);
        AppendU32(out, d.bytesPerPacket);
        AppendU32(out, d.bytesPerFrame);
        AppendU32(out, d.bytesPerSample);
    }
}

// The atoms inside an extension's bytes: type and size, and the fields of an "esds".
std::string ExtensionAtoms(const std::vector<std::uint8_t>& e) {
    std::ostringstream text;
    for (std::size_t pos = 0; pos + 8 <= e.size();) {
        const std::uint32_t size = LoadU32(e.data() + pos);
        text << " " << CodeText(LoadU32(e.data() + pos + 4)) << "(" << size << ")";
        if (size < 8 || size > e.size() - pos) break;
        pos += size;
    }
    EsdsConfig esds;
    if (FindEsds(e.data(), e.size(), esds)) {
        text << " esds: object=0x" << std::hex << int(esds.objectType) << " stream=0x"
             << int(esds.streamType) << std::dec << " max_bitrate=" << esds.maxBitRate
             << " avg_bitrate=" << esds.avgBitRate << " config=";
        for (std::uint8_t b : SpecificInfoOf(e.data(), esds)) {
            static const char* kHex = "0123456789abcdef";
            text << kHex[b >> 4] << kHex[b & 15];
        }
    }
    return text.str();
}

std::string DescribeEntry(const SampleDescription& d, MediaKind kind) {
    std::ostringstream text;
    text << "entry size=" << d.size << " code=" << CodeText(d.codecCode)
         << " data_ref=" << d.dataReferenceIndex << " version=" << d.version;
    if (kind == MediaKind::kVideo) {
        text << " revision=" << d.revision << " vendor=" << CodeText(d.vendor)
             << " temporal_quality=" << d.temporalQuality << " spatial_quality=" << d.spatialQuality
             << " width=" << d.width << " height=" << d.height
             << " resolution=" << d.horizontalResolution << "x" << d.verticalResolution
             << " frames=" << d.frameCount << " name=\""
             << std::string(reinterpret_cast<const char*>(d.compressorName) + 1,
                            std::min<std::size_t>(d.compressorName[0], 31))
             << "\" depth=" << d.depth << " color_table=" << d.colorTableId;
    } else if (kind == MediaKind::kSound) {
        text << " channels=" << d.channelCount << " sample_size=" << d.sampleSize
             << " compression_id=" << static_cast<std::int16_t>(d.compressionId)
             << " rate=" << d.sampleRate;
        if (d.version >= 1)
            text << " samples_per_packet=" << d.samplesPerPacket
                 << " bytes_per_packet=" << d.bytesPerPacket
                 << " bytes_per_frame=" << d.bytesPerFrame
                 << " bytes_per_sample=" << d.bytesPerSample;
    }
    if (!d.extension.empty())
        text << " extension=" << d.extension.size() << ExtensionAtoms(d.extension);
    return text.str();
}

}  // namespace

SampleTable<SampleDescription> ReadSampleDescriptions(FileStream& stream, const AtomCursor& atom,
                                                      MediaKind kind) {
    SampleTable<SampleDescription> table;
    const std::uint32_t available = atom.AvailableBody(stream);
    std::vector<std::uint8_t> body(available);
    std::uint32_t got = 0;
    if (available > 0 &&
        SUCCEEDED(stream.Seek(static_cast<std::int64_t>(atom.dataStart), FILE_BEGIN))) {
        if (FAILED(stream.Read(body.data(), available, &got))) got = 0;
    }
    AtomCursor::Skip(stream, atom);
    if (got < 8) return table;
    body.resize(got);

    const std::uint32_t storedCount = LoadU32(body.data() + 4);
    table.storedCount = storedCount;
    if (storedCount == 0) {
        table.entries.emplace_back();
        return table;
    }
    // Every entry takes at least its 16-byte header, which bounds the count by the atom.
    const std::uint32_t count = std::min<std::uint32_t>(storedCount, (got - 8) / kEntryHeaderSize);
    table.entries.reserve(count);
    std::uint32_t pos = 8;
    for (std::uint32_t i = 0; i < count && got - pos >= kEntryHeaderSize; ++i) {
        const std::uint8_t* e = body.data() + pos;
        const std::uint32_t stated = LoadU32(e);
        if (stated < kEntryHeaderSize) break;  // an entry that cannot hold its header ends the list
        const std::uint32_t size = std::min(stated, got - pos);
        // The fixed fields are read from a zero-padded copy, so a short entry reads as zeros.
        std::uint8_t fixed[kSoundVersion2FieldsEnd + kVideoFieldsEnd] = {};
        std::memcpy(fixed, e, std::min<std::uint32_t>(size, sizeof fixed));

        SampleDescription d;
        d.size = stated;
        d.codecCode = LoadU32(fixed + 4);
        d.dataReferenceIndex = LoadU16(fixed + 14);
        std::uint32_t fieldsEnd = kEntryHeaderSize;
        if (kind == MediaKind::kVideo) {
            ReadVideoFields(fixed, d);
            fieldsEnd = kVideoFieldsEnd;
        } else if (kind == MediaKind::kSound) {
            ReadSoundFields(fixed, d);
            fieldsEnd = d.version == 1   ? kSoundVersion1FieldsEnd
                        : d.version == 2 ? kSoundVersion2FieldsEnd
                                         : kSoundFieldsEnd;
        }
        if (size > fieldsEnd) {
            std::uint32_t extStart = fieldsEnd;
            if (kind == MediaKind::kSound) {
                const bool esds =
                    size - extStart >= 8 && std::memcmp(e + extStart + 4, "esds", 4) == 0;
                if (!esds) extStart = std::min(size, extStart + 8);
            }
            d.extension.assign(e + extStart, e + size);
        }
        table.entries.push_back(std::move(d));
        pos += size;
    }
    return table;
}

void AppendSampleDescriptions(AtomBuffer& atoms, MediaKind kind,
                              const std::vector<SampleDescription>& entries) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    const std::size_t stsd = atoms.Begin("stsd");
    AppendU32(out, 0);
    AppendU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const SampleDescription& d : entries) {
        const std::size_t start = out.size();
        AppendU32(out, 0);
        AppendU32(out, d.codecCode);
        out.insert(out.end(), 6, 0);
        AppendU16(out, d.dataReferenceIndex);
        if (kind == MediaKind::kVideo) {
            AppendVideoFields(out, d);
        } else {
            AppendSoundFields(out, d);
        }
        out.insert(out.end(), d.extension.begin(), d.extension.end());
        StoreU32(out.data() + start, static_cast<std::uint32_t>(out.size() - start));
    }
    atoms.End(stsd);
}

std::vector<std::string> DescribeSampleDescriptions(const SampleTable<SampleDescription>& table,
                                                    MediaKind kind) {
    std::vector<std::string> lines{Text("count=", table.storedCount)};
    for (const SampleDescription& d : table.entries)
        lines.push_back(DescribeEntry(d, kind));
    return lines;
}

}  // namespace zep::atoms
