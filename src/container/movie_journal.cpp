// Writing and reading the records of a movie writer's journal.
#include "movie_journal.h"

#include <cstring>

#include "container/big_endian.h"

namespace zep {

namespace {

// Eight bytes with the zero included; the 32-bit version follows at offset 8, which together gives
// the 12 bytes of kJournalStartSize.
constexpr char kMagic[8] = {'Z', 'Q', 'T', 'J', 'R', 'N', 'L', 0};
// ParseJournal accepts track indexes 0 to 1023; a record with any other index ends the list.
constexpr int kMaxTrackIndex = 1024;

// Begins a record; EndRecord patches its payload size.
std::size_t BeginRecord(std::vector<std::uint8_t>& out, char type) {
    out.push_back(static_cast<std::uint8_t>(type));
    // The position of the size field is kept as an index, not a pointer, because the appends that
    // follow may reallocate the buffer.
    const std::size_t at = out.size();
    AppendU32(out, 0);
    return at;
}
// Takes the position BeginRecord returned, once the whole payload is appended. The 4 is the size
// field itself, so only the payload is counted: a 'P' record begun in an empty buffer has its size
// at 1 and ends at 13, giving 13 - 1 - 4 = 8.
void EndRecord(std::vector<std::uint8_t>& out, std::size_t at) {
    StoreU32(out.data() + at, static_cast<std::uint32_t>(out.size() - at - 4));
}

// Reads big-endian numbers from a payload; every read is checked against its end.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    // Stays false after the first short read, so a caller may do a run of Gets and test it once at
    // the end; until then the values may be zeros that were never stored.
    bool ok = true;
    std::uint64_t Get(int bytes) {
        if (left < static_cast<std::size_t>(bytes)) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        // The first byte ends up highest: 01 02 gives 0x0102, that is 258.
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
        p += bytes;
        left -= static_cast<std::size_t>(bytes);
        return v;
    }
};

}  // namespace

void AppendJournalStart(std::vector<std::uint8_t>& out) {
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    AppendU32(out, kJournalVersion);
}

// ParseJournal reads these fields by position, so both must keep the same order, and a new field
// can only go at the end of the payload, where the bytes left over tell whether it is there.
// Without a format the payload is just the 6 bytes of index, kind and flag.
void AppendTrackRecord(std::vector<std::uint8_t>& out, int index, const WrittenTrack& track) {
    const std::size_t at = BeginRecord(out, 'D');
    AppendU32(out, static_cast<std::uint32_t>(index));
    AppendU8(out, track.kind == MediaKind::kVideo ? 1 : 2);
    AppendU8(out, track.hasFormat ? 1 : 0);
    if (track.hasFormat && track.kind == MediaKind::kVideo) {
        const VideoFormat& v = track.video;
        AppendU32(out, v.codecCode);
        AppendU32(out, v.width);
        AppendU32(out, v.height);
        AppendU32(out, v.depth);
        std::uint64_t rate = 0;
        // The double travels as its bit pattern, so the rate comes back exactly: 25.0 is stored as
        // 0x4039000000000000.
        std::memcpy(&rate, &v.frameRate, sizeof rate);
        AppendU64(out, rate);
        AppendU32(out, v.revisionLevel);
        AppendU32(out, v.temporalQuality);
        AppendU32(out, v.spatialQuality);
        AppendU32(out, v.horizontalResolution);
        AppendU32(out, v.verticalResolution);
        out.insert(out.end(), v.compressorName, v.compressorName + sizeof v.compressorName);
        AppendU16(out, static_cast<std::uint16_t>(v.colorTableId));
        // Both lengths are stored because they can differ: extensionSize counts the configuration
        // bytes, the vector also holds the zero padding after them.
        AppendU32(out, v.extensionSize);
        AppendU32(out, static_cast<std::uint32_t>(v.extension.size()));
        out.insert(out.end(), v.extension.begin(), v.extension.end());
        // Without a colour the fields are still written, from a default description, so this part
        // is 8 bytes long either way and the presence byte alone decides.
        const ColourDescription c = v.colour.value_or(ColourDescription{});
        AppendU8(out, v.colour ? 1 : 0);
        AppendU16(out, c.primaries);
        AppendU16(out, c.transfer);
        AppendU16(out, c.matrix);
        // The enum's numeric value goes into the file; ParseJournal takes 1 as limited and 2 as
        // full.
        AppendU8(out, static_cast<std::uint8_t>(c.range));
    } else if (track.hasFormat) {
        track.wave.AppendTo(out);
        // After the record, where journals without it end: the encoder delay.
        AppendU32(out, track.encoderDelay);
    }
    EndRecord(out, at);
}

void AppendLayoutRecord(std::vector<std::uint8_t>& out, std::uint64_t reserveOffset,
                        std::uint64_t reserveSize, std::uint64_t wideOffset, bool isoColour) {
    const std::size_t at = BeginRecord(out, 'L');
    AppendU64(out, reserveOffset);
    AppendU64(out, reserveSize);
    AppendU64(out, wideOffset);
    AppendU8(out, isoColour ? 1 : 0);
    EndRecord(out, at);
}

void AppendMoveRecord(std::vector<std::uint8_t>& out, std::uint64_t from, std::uint64_t end,
                      std::uint64_t shift) {
    const std::size_t at = BeginRecord(out, 'M');
    AppendU64(out, from);
    AppendU64(out, end);
    AppendU64(out, shift);
    EndRecord(out, at);
}

void AppendMovedRecord(std::vector<std::uint8_t>& out, std::uint64_t movedFrom) {
    const std::size_t at = BeginRecord(out, 'P');
    AppendU64(out, movedFrom);
    EndRecord(out, at);
}

void AppendSampleRecord(std::vector<std::uint8_t>& out, int track, std::uint64_t offset,
                        std::uint32_t size, std::uint64_t samples, bool keyFrame) {
    // One record a sample: built whole and appended at once.
    std::uint8_t record[kSampleRecordSize];
    record[0] = 'S';
    // The size leaves out the type byte and itself: 30 - 5 = 25, made up of track 4, offset 8,
    // size 4, samples 8 and key flag 1. The fixed positions below follow from these widths.
    StoreU32(record + 1, kSampleRecordSize - 5);
    StoreU32(record + 5, static_cast<std::uint32_t>(track));
    StoreU64(record + 9, offset);
    StoreU32(record + 17, size);
    StoreU64(record + 21, samples);
    record[29] = keyFrame ? 1 : 0;
    out.insert(out.end(), record, record + kSampleRecordSize);
}

// An entry is added only after its whole payload has decoded, so a record that fails leaves no
// half-filled entry. The result is true even when the loop stops early; false speaks only of the
// start.
bool ParseJournal(const std::vector<std::uint8_t>& bytes, std::vector<JournalEntry>& entries) {
    entries.clear();
    if (bytes.size() < kJournalStartSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        (LoadU32(bytes.data() + 8) != kJournalVersion && LoadU32(bytes.data() + 8) != 1))
        return false;
    std::size_t at = kJournalStartSize;
    // Five bytes are the type and the size. Since a record must fit before it is stepped over, at
    // never passes the end and the subtraction cannot wrap.
    while (bytes.size() - at >= 5) {
        const char type = static_cast<char>(bytes[at]);
        const std::uint32_t size = LoadU32(bytes.data() + at + 1);
        // A sample record cut after 20 bytes has 15 left behind its first five but claims 25, so
        // reading stops here.
        if (size > kMaxJournalRecord || size > bytes.size() - at - 5) break;
        Reader r{bytes.data() + at + 5, size};
        JournalEntry e;
        e.type = type;
        // These three carry no track index, so they are finished before the index is read below.
        if (type == 'L' || type == 'M' || type == 'P') {
            if (type == 'L') {
                e.reserveOffset = r.Get(8);
                e.reserveSize = r.Get(8);
                e.wideOffset = r.Get(8);
                e.isoColour = r.Get(1) != 0;
            } else if (type == 'M') {
                e.from = r.Get(8);
                e.end = r.Get(8);
                e.shift = r.Get(8);
            } else {
                e.movedFrom = r.Get(8);
            }
            if (!r.ok) break;
            entries.push_back(std::move(e));
            // Steps by the stored size, not by what was read, so extra bytes at the end of a
            // payload are passed over.
            at += 5 + size;
            continue;
        }
        e.track = static_cast<int>(r.Get(4));
        // A stored index above the int range turns negative in the cast and is caught here too.
        if (!r.ok || e.track < 0 || e.track >= kMaxTrackIndex) break;
        if (type == 'S') {
            e.offset = r.Get(8);
            e.size = static_cast<std::uint32_t>(r.Get(4));
            e.samples = r.Get(8);
            e.keyFrame = r.Get(1) != 0;
        } else if (type == 'D') {
            e.isTrack = true;
            const auto kind = r.Get(1);
            e.kind = kind == 1   ? MediaKind::kVideo
                     : kind == 2 ? MediaKind::kSound
                                 : MediaKind::kNone;
            e.hasFormat = r.Get(1) != 0;
            if (!r.ok || e.kind == MediaKind::kNone) break;
            if (e.hasFormat && e.kind == MediaKind::kVideo) {
                VideoFormat& v = e.video;
                v.codecCode = static_cast<std::uint32_t>(r.Get(4));
                v.width = static_cast<std::uint32_t>(r.Get(4));
                v.height = static_cast<std::uint32_t>(r.Get(4));
                v.depth = static_cast<std::uint32_t>(r.Get(4));
                const std::uint64_t rate = r.Get(8);
                std::memcpy(&v.frameRate, &rate, sizeof rate);
                v.revisionLevel = static_cast<std::uint32_t>(r.Get(4));
                v.temporalQuality = static_cast<std::uint32_t>(r.Get(4));
                v.spatialQuality = static_cast<std::uint32_t>(r.Get(4));
                v.horizontalResolution = static_cast<std::uint32_t>(r.Get(4));
                v.verticalResolution = static_cast<std::uint32_t>(r.Get(4));
                for (auto& c : v.compressorName)
                    c = static_cast<std::uint8_t>(r.Get(1));
                v.colorTableId = static_cast<std::int16_t>(r.Get(2));
                v.extensionSize = static_cast<std::uint32_t>(r.Get(4));
                const auto n = r.Get(4);
                // The count must be checked before the copy, which reads through the pointer
                // directly and bypasses Get's own check.
                if (!r.ok || n > r.left) break;
                v.extension.assign(r.p, r.p + n);
                r.p += n;
                r.left -= n;
                // The bytes left, not the journal's version, tell whether a colour follows; a
                // version 1 record ends with the extension.
                if (r.left >= 8) {
                    const bool present = r.Get(1) != 0;
                    ColourDescription c;
                    c.primaries = static_cast<std::uint16_t>(r.Get(2));
                    c.transfer = static_cast<std::uint16_t>(r.Get(2));
                    c.matrix = static_cast<std::uint16_t>(r.Get(2));
                    const auto range = r.Get(1);
                    c.range = range == 1   ? ColourDescription::Range::kLimited
                              : range == 2 ? ColourDescription::Range::kFull
                                           : ColourDescription::Range::kUnspecified;
                    if (present) v.colour = c;
                }
            } else if (e.hasFormat) {
                if (!e.wave.Parse(r.p, r.left)) break;
                // The delay sits right behind the serialized record: with 2 extra bytes that is
                // offset 20, and 24 bytes must be left. With fewer, the delay stays 0.
                const std::size_t record = WaveFormat::kHeaderSize + e.wave.extra.size();
                if (r.left >= record + 4)
                    e.encoderDelay = static_cast<std::uint32_t>(LoadU32(r.p + record));
                r.left = 0;
            }
        } else {
            // An unknown type ends the list rather than being skipped, so a new record type needs
            // a branch here or all records after it are lost.
            break;
        }
        if (!r.ok) break;
        entries.push_back(std::move(e));
        at += 5 + size;
    }
    return true;
}

}  // namespace zep
