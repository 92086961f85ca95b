// "stsd": the sample descriptions of a track. Video entries have 70 bytes of video fields after the
// 16-byte entry header; sound entries 20 bytes of sound fields, 16 more in version 1, 36 more in
// version 2 (which moves rate, channels, sample size and packet layout there). What follows is
// the entry's extension. For sound, the extension's first atom header is dropped (so a "wave" atom
// leaves its contents) unless that atom is "esds", which is kept whole.
#include <algorithm>
#include <cstring>

#include "atoms.h"
#include "container/big_endian.h"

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

}  // namespace

void ReadSampleDescriptions(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    track.sampleDescriptions.clear();
    const std::uint32_t available = atom.AvailableBody(stream);
    std::vector<std::uint8_t> body(available);
    std::uint32_t got = 0;
    if (available > 0 &&
        SUCCEEDED(stream.Seek(static_cast<std::int64_t>(atom.dataStart), FILE_BEGIN))) {
        if (FAILED(stream.Read(body.data(), available, &got))) got = 0;
    }
    AtomCursor::Skip(stream, atom);
    if (got < 8) return;
    body.resize(got);

    const std::uint32_t storedCount = LoadU32(body.data() + 4);
    if (storedCount == 0) {
        track.sampleDescriptions.emplace_back();
        return;
    }
    // Every entry takes at least its 16-byte header, which bounds the count by the atom.
    const std::uint32_t count = std::min<std::uint32_t>(storedCount, (got - 8) / kEntryHeaderSize);
    track.sampleDescriptions.reserve(count);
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
        if (track.descriptionKind == MediaKind::kVideo) {
            ReadVideoFields(fixed, d);
            fieldsEnd = kVideoFieldsEnd;
        } else if (track.descriptionKind == MediaKind::kSound) {
            ReadSoundFields(fixed, d);
            fieldsEnd = d.version == 1   ? kSoundVersion1FieldsEnd
                        : d.version == 2 ? kSoundVersion2FieldsEnd
                                         : kSoundFieldsEnd;
        }
        if (size > fieldsEnd) {
            std::uint32_t extStart = fieldsEnd;
            if (track.descriptionKind == MediaKind::kSound) {
                const bool esds =
                    size - extStart >= 8 && std::memcmp(e + extStart + 4, "esds", 4) == 0;
                if (!esds) extStart = std::min(size, extStart + 8);
            }
            d.extension.assign(e + extStart, e + size);
        }
        track.sampleDescriptions.push_back(std::move(d));
        pos += size;
    }
}

}  // namespace zep::atoms
