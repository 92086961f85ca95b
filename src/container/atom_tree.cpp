// The atom listing: the reader's walk (AtomCursor) and its atom readers, printed.
#include "container/atom_tree.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "atoms/atom_readers.h"
#include "atoms/table_body.h"
#include "container/atom_cursor.h"
#include "container/big_endian.h"
#include "container/esds.h"
#include "container/four_cc.h"

namespace zep {
namespace {

// Table entries shown before "...".
constexpr std::uint32_t kFirstEntries = 5;

// The arguments printed one after the other (string concatenation of temporaries trips GCC 12's
// -Wrestrict at -O3).
template <typename... Parts>
std::string Text(const Parts&... parts) {
    // A fresh stream for each call starts with default formatting, so a std::hex set elsewhere
    // cannot leak in. The fold below writes the parts from left to right.
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

// State shared by reference through the whole recursive walk, so the line cap, the track kind and
// the end-of-file notice hold across levels. The stream and the output string must outlive it.
struct Listing {
    FileStream& s;
    std::string& out;
    // Counts atom lines only. Field lines and "stopped" notes are not counted against
    // kMaxAtomTreeLines.
    std::size_t lines = 0;
    MediaKind kind = MediaKind::kNone;  // of the track being listed
    bool saidFileEnd = false;
};

// Tells Describe whose body to walk as child atoms. A type added here has its body parsed as atom
// headers, so it must hold nothing else ahead of its children.
bool IsContainer(const AtomCursor& a) {
    for (const char* type :
         {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "udta", "cmov", "gmhd"}) {
        // Compares exactly four bytes, since a.type is a plain four-byte array without a
        // terminating zero.
        if (std::memcmp(a.type, type, 4) == 0) return true;
    }
    return false;
}

// Makes a code printable, so that a control character in a damaged type cannot break up the
// listing.
std::string Code(std::uint32_t code) {
    std::string text = FourCCText(code);
    for (char& c : text)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return text;
}

// Loading the four bytes big-endian keeps them in file order for Code.
std::string Raw(const std::uint8_t (&type)[4]) {
    return Code(LoadU32(type));
}

// Prints an unsigned fixed-point number as a decimal: with 16 fraction bits 0x00018000 is 98304 /
// 65536 = 1.5, and with 8 fraction bits 0x0100 is 1.
std::string Fixed(std::uint32_t v, int fractionBits) {
    std::ostringstream text;
    text << static_cast<double>(v) / (1u << fractionBits);
    return text.str();
}

// Appends one field line, indented two spaces per level. Callers pass the atom's depth plus one,
// so the fields line up with the atom's children.
void Fields(Listing& l, int depth, const std::string& fields) {
    l.out.append(static_cast<std::size_t>(depth) * 2, ' ');
    l.out += Text("- ", fields, "\n");
}

// "count=N: e1 e2 ... ": entries of a table body, each printed by entry().
template <typename Entry>
std::string Entries(const atoms::TableBody& table, std::uint32_t entrySize, Entry entry) {
    std::ostringstream text;
    text << "count=" << table.storedCount;
    // A stored count larger than what fits is shown beside the real one: 1000 stored with room for
    // 3 gives "count=1000 (3 in the atom): ...". Only entryCount may drive the loop, as the table
    // holds no more than that.
    if (table.entryCount < table.storedCount) text << " (" << table.entryCount << " in the atom)";
    const std::uint32_t shown = std::min(table.entryCount, kFirstEntries);
    if (shown) text << ":";
    for (std::uint32_t i = 0; i < shown; ++i)
        text << " " << entry(table.entries.data() + static_cast<std::size_t>(i) * entrySize);
    if (table.entryCount > shown) text << " ...";
    return text.str();
}

// The atoms inside an extension's bytes: type and size, and the fields of an "esds".
std::string ExtensionAtoms(const std::vector<std::uint8_t>& e) {
    std::ostringstream text;
    // Looks only at places where a full 8-byte header remains, so up to seven trailing bytes are
    // passed over.
    for (std::size_t pos = 0; pos + 8 <= e.size();) {
        const std::uint32_t size = LoadU32(e.data() + pos);
        text << " " << Code(LoadU32(e.data() + pos + 4)) << "(" << size << ")";
        // The header is printed before this test, so a bad size still shows up in the listing. A
        // size below 8 could keep the loop in place, and one beyond the remaining bytes would
        // carry pos past the end. Subtracting pos, which is never above e.size(), avoids overflow
        // in the comparison.
        if (size < 8 || size > e.size() - pos) break;
        pos += size;
    }
    EsdsConfig esds;
    if (FindEsds(e.data(), e.size(), esds)) {
        // int() prints these values as numbers even if they are stored as bytes. std::hex stays
        // set on a stream, hence the std::dec ahead of the bit rates.
        text << " esds: object=0x" << std::hex << int(esds.objectType) << " stream=0x"
             << int(esds.streamType) << std::dec << " max_bitrate=" << esds.maxBitRate
             << " avg_bitrate=" << esds.avgBitRate << " config=";
        for (std::uint8_t b : SpecificInfoOf(e.data(), esds)) {
            static const char* kHex = "0123456789abcdef";
            // High half first, so the byte 0x1A becomes "1a".
            text << kHex[b >> 4] << kHex[b & 15];
        }
    }
    return text.str();
}

// Lists a track's sample descriptions by running the reader on a scratch TrackInfo. The layout
// depends on l.kind, so the track's media header must have been met earlier in the walk; otherwise
// only the common entry fields are filled and printed.
void DescribeDescriptions(Listing& l, const AtomCursor& a, int depth) {
    TrackInfo track;
    track.descriptionKind = l.kind;
    atoms::ReadSampleDescriptions(l.s, a, track);
    // Reads the body's start again to get the count as stored, which the reader does not hand
    // back. ReadBody seeks to the body itself, so it does not matter that the reader left the
    // stream at the atom's end.
    std::uint8_t head[8] = {};
    AtomCursor::ReadBody(l.s, a, head, sizeof head);
    Fields(l, depth, Text("count=", LoadU32(head + 4)));
    // A stored count of 0 still prints one entry, because the reader then adds a single default
    // record.
    for (const SampleDescription& d : track.sampleDescriptions) {
        std::ostringstream text;
        text << "entry size=" << d.size << " code=" << Code(d.codecCode)
             << " data_ref=" << d.dataReferenceIndex << " version=" << d.version;
        if (l.kind == MediaKind::kVideo) {
            // The compressor name is a 32-byte field whose first byte is its length. Capping that
            // at 31 keeps a damaged length, say 200, from reading beyond the field.
            text << " revision=" << d.revision << " vendor=" << Code(d.vendor)
                 << " temporal_quality=" << d.temporalQuality
                 << " spatial_quality=" << d.spatialQuality << " width=" << d.width
                 << " height=" << d.height << " resolution=" << d.horizontalResolution << "x"
                 << d.verticalResolution << " frames=" << d.frameCount << " name=\""
                 << std::string(reinterpret_cast<const char*>(d.compressorName) + 1,
                                std::min<std::size_t>(d.compressorName[0], 31))
                 << "\" depth=" << d.depth << " color_table=" << d.colorTableId;
        } else if (l.kind == MediaKind::kSound) {
            text << " channels=" << d.channelCount << " sample_size=" << d.sampleSize
                 << " compression_id=" << static_cast<std::int16_t>(d.compressionId)
                 << " rate=" << d.sampleRate;
            // Version 0 sound entries have no packet layout, so these fields are left out for
            // them.
            if (d.version >= 1)
                text << " samples_per_packet=" << d.samplesPerPacket
                     << " bytes_per_packet=" << d.bytesPerPacket
                     << " bytes_per_frame=" << d.bytesPerFrame
                     << " bytes_per_sample=" << d.bytesPerSample;
        }
        // For sound, the reader has already dropped the first atom header unless it was "esds", so
        // the contents of a "wave" appear here without the "wave" itself.
        if (!d.extension.empty())
            text << " extension=" << d.extension.size() << ExtensionAtoms(d.extension);
        Fields(l, depth, text.str());
    }
}

// The body sizes the fixed-field atoms need.
std::uint32_t FieldsSize(const AtomCursor& a) {
    // These are version 0 lengths. For "mvhd": 20 bytes up to the duration, 16 for rate, volume
    // and reserved bytes, 36 for the matrix and 28 for the seven last values make 100.
    if (a.Is("mvhd")) return 100;
    if (a.Is("tkhd")) return 84;
    if (a.Is("mdhd")) return 24;
    if (a.Is("hdlr")) return 24;
    if (a.Is("vmhd")) return 12;
    if (a.Is("smhd")) return 8;
    // Zero means no minimum: the length test in DescribeFields then always passes, and the branch
    // for the type copes with a short body.
    return 0;
}

// Prints the fields of one atom, chosen by its type; an unknown type adds nothing. It may leave
// the stream anywhere, as Describe repositions it afterwards.
void DescribeFields(Listing& l, const AtomCursor& a, int depth) {
    FileStream& s = l.s;
    // The kind is set before the length check, so even a cut-off media header decides how the
    // track's later "stsd" is read.
    if (a.Is("vmhd")) l.kind = MediaKind::kVideo;
    if (a.Is("smhd")) l.kind = MediaKind::kSound;
    // The readers zero-fill what a body lacks, so without this test missing fields would be listed
    // as stored zeros. AvailableBody also counts bytes lost to the end of the file.
    if (const std::uint32_t need = FieldsSize(a); a.AvailableBody(s) < need) {
        Fields(
            l, depth,
            Text("body of ", a.AvailableBody(s), " bytes, too short for its fields (", need, ")"));
        return;
    }
    if (a.Is("ftyp")) {
        // Room for the brand, the version and up to ten compatible brands (8 + 40 = 48 bytes);
        // further brands are not shown.
        std::uint8_t body[8 + 4 * kFirstEntries * 2] = {};
        const std::uint32_t got = AtomCursor::ReadBody(s, a, body, sizeof body);
        if (got < 8) return;
        std::ostringstream text;
        text << "brand=" << Code(LoadU32(body)) << " version=" << LoadU32(body + 4)
             << " compatible=";
        // Steps through whole codes only, so one to three leftover bytes are ignored.
        for (std::uint32_t i = 8; i + 4 <= got; i += 4)
            text << (i > 8 ? "," : "") << Code(LoadU32(body + i));
        Fields(l, depth, text.str());
    } else if (a.Is("mvhd")) {
        const MovieHeader h = atoms::ReadMovieHeader(s, a);
        std::ostringstream text;
        text << "version=" << int(h.version) << " flags=" << h.flags
             << " created=" << h.creationTime << " modified=" << h.modificationTime
             << " time_scale=" << h.timeScale << " duration=" << h.duration
             << " rate=" << Fixed(h.preferredRate, 16) << " volume=" << Fixed(h.preferredVolume, 8)
             << " next_track=" << h.nextTrackId;
        Fields(l, depth, text.str());
    } else if (a.Is("tkhd")) {
        const TrackHeader h = atoms::ReadTrackHeader(s, a);
        std::ostringstream text;
        text << "version=" << int(h.version) << " flags=" << h.flags << " track=" << h.trackId
             << " duration=" << h.duration << " layer=" << h.layer
             << " alternate_group=" << h.alternateGroup << " volume=" << Fixed(h.volume, 8)
             << " width=" << h.width << " height=" << h.height;
        Fields(l, depth, text.str());
    } else if (a.Is("mdhd")) {
        const MediaHeader h = atoms::ReadMediaHeader(s, a);
        std::ostringstream text;
        text << "version=" << int(h.version) << " time_scale=" << h.timeScale
             << " duration=" << h.duration << " language=" << h.language
             << " quality=" << h.quality;
        Fields(l, depth, text.str());
    } else if (a.Is("hdlr")) {
        const HandlerRecord h = atoms::ReadHandler(s, a);
        // QuickTime counts the name in its first byte; MPEG-4 writers end it with a zero.
        std::size_t start = 0, length = h.name.size();
        // A first byte below the printable range and smaller than the stored length is taken as a
        // count: 5 followed by "Video" gives start 1 and length 5. Requiring it to be below the
        // size keeps start + length inside the name. A name starting with a letter is read from
        // its first byte up to a zero.
        if (!h.name.empty() && h.name[0] < 0x20 && h.name[0] < h.name.size()) {
            start = 1;
            length = h.name[0];
        }
        std::string name;
        for (std::size_t i = start; i < start + length && h.name[i] != 0; ++i)
            name += std::isprint(h.name[i]) ? static_cast<char>(h.name[i]) : '?';
        std::ostringstream text;
        text << "type=" << Raw(h.componentType) << " subtype=" << Raw(h.componentSubtype)
             << " manufacturer=" << Code(h.manufacturer) << " flags=0x" << std::hex
             << h.componentFlags << " mask=0x" << h.componentFlagsMask << std::dec << " name=\""
             << name << "\"";
        Fields(l, depth, text.str());
    } else if (a.Is("vmhd")) {
        const VideoMediaHeader h = atoms::ReadVideoMediaHeader(s, a);
        std::ostringstream text;
        text << "flags=" << h.flags << " graphics_mode=0x" << std::hex << h.graphicsMode
             << " opcolor=" << h.opColor[0] << "," << h.opColor[1] << "," << h.opColor[2];
        Fields(l, depth, text.str());
    } else if (a.Is("smhd")) {
        Fields(l, depth, Text("balance=", atoms::ReadSoundMediaHeader(s, a).balance));
    } else if (a.Is("gmhd")) {
        // With this kind, "stsd" entries are listed with their common fields only.
        l.kind = MediaKind::kOther;
    } else if (a.Is("elst")) {
        const std::vector<EditListEntry> edits = atoms::ReadEditList(s, a);
        std::ostringstream text;
        // Unlike the other tables, this count is the number of entries that fit in the atom, not
        // the stored one.
        text << "count=" << edits.size() << ":";
        for (std::size_t i = 0; i < std::min<std::size_t>(edits.size(), kFirstEntries); ++i)
            text << " {duration=" << edits[i].trackDuration << " media_time=" << edits[i].mediaTime
                 << " rate=" << Fixed(edits[i].mediaRate, 16) << "}";
        Fields(l, depth, text.str());
    } else if (a.Is("dref")) {
        Fields(l, depth, Entries(atoms::ReadTableBody(s, a, 0, 12), 12, [](const std::uint8_t* p) {
                   return Text(Code(LoadU32(p + 4)), "(", LoadU32(p), ")");
               }));
    } else if (a.Is("stsd")) {
        DescribeDescriptions(l, a, depth);
    } else if (a.Is("stts")) {
        // An entry such as {30x1001} means 30 samples lasting 1001 time units each. Reading the
        // table directly, not through ReadTimeToSample, keeps an empty table listed as empty
        // instead of as one zero entry.
        Fields(l, depth, Entries(atoms::ReadTableBody(s, a, 0, 8), 8, [](const std::uint8_t* p) {
                   return Text("{", LoadU32(p), "x", LoadU32(p + 4), "}");
               }));
    } else if (a.Is("stss") || a.Is("stco")) {
        Fields(l, depth, Entries(atoms::ReadTableBody(s, a, 0, 4), 4, [](const std::uint8_t* p) {
                   return Text(LoadU32(p));
               }));
    } else if (a.Is("co64")) {
        Fields(l, depth, Entries(atoms::ReadTableBody(s, a, 0, 8), 8, [](const std::uint8_t* p) {
                   return Text(LoadU64(p));
               }));
    } else if (a.Is("stsc")) {
        Fields(l, depth, Entries(atoms::ReadTableBody(s, a, 0, 12), 12, [](const std::uint8_t* p) {
                   return Text("{", LoadU32(p), ",", LoadU32(p + 4), ",", LoadU32(p + 8), "}");
               }));
    } else if (a.Is("stsz")) {
        // The 4-byte prefix is the constant sample size, which comes before the count.
        const atoms::TableBody table = atoms::ReadTableBody(s, a, 4, 4);
        if (table.prefix.size() < 4) return;
        const std::uint32_t constant = LoadU32(table.prefix.data());
        // A nonzero constant applies to every sample and no size array follows, so the stored
        // count is printed without entries.
        if (constant != 0) {
            Fields(l, depth, Text("constant_size=", constant, " count=", table.storedCount));
        } else {
            Fields(l, depth, Text("constant_size=0 ", Entries(table, 4, [](const std::uint8_t* p) {
                                      return Text(LoadU32(p));
                                  })));
        }
    } else if (a.Is("dcom")) {
        Fields(l, depth, Text("compression=", Code(atoms::ReadCompressionType(s, a))));
    } else if (a.Is("cmvd")) {
        std::uint8_t size[4] = {};
        if (AtomCursor::ReadBody(s, a, size, 4) == 4)
            Fields(l, depth, Text("uncompressed_size=", LoadU32(size)));
    }
}

// Walks sibling atoms from the stream's current position, which must be the first child's header,
// and calls itself for containers. A null parent means the top level, bounded by the file alone.
void Describe(Listing& l, const AtomCursor* parent, int depth) {
    AtomCursor a;
    // End of the last accepted atom, or the starting point if there was none. The stream cannot
    // tell this later, since a rejected header may already have moved it.
    std::uint64_t at = l.s.Tell();
    while (l.lines < kMaxAtomTreeLines && AtomCursor::Next(l.s, a, parent)) {
        l.out.append(static_cast<std::size_t>(depth) * 2, ' ');
        l.out += Text(Raw(a.type), " size=", a.size, " at=", a.start);
        // Such an atom is still listed and its children are still walked, so the intact part of a
        // cut-off file stays visible.
        if (a.End() > l.s.Size()) l.out += " (runs past the end of the file)";
        l.out += "\n";
        ++l.lines;
        // Forgets the previous track's kind, so a track without a media header of its own does not
        // have its "stsd" read as that of the track before.
        if (a.Is("trak")) l.kind = MediaKind::kNone;
        DescribeFields(l, a, depth + 1);
        // The depth limit bounds the recursion on deeply nested input. A container at depth 16 is
        // listed, but its children are not.
        if (IsContainer(a) && depth < 16) {
            AtomCursor::Skip(l.s, a);
            // Children start right after this atom's header, 8 or 16 bytes past its start.
            l.s.Seek(static_cast<std::int64_t>(a.dataStart), FILE_BEGIN);
            Describe(l, &a, depth + 1);
        }
        // Goes to the stated end wherever the fields or the inner walk left the stream, so damage
        // inside one atom does not shift its siblings.
        AtomCursor::Skip(l.s, a);
        at = a.End();
    }
    // When the cap ended the walk, the bytes left over are not a sign of damage, so nothing is
    // said about them.
    if (l.lines >= kMaxAtomTreeLines) return;
    // Where the walk ended before its parent's end (or the file's): a header that could not be
    // read or could not hold itself, or the end of a file cut short (said once, innermost).
    const std::uint64_t fileEnd = l.s.Size();
    const std::uint64_t end = parent ? std::min<std::uint64_t>(parent->End(), fileEnd) : fileEnd;
    // Indents only if one of the two notes below follows; its condition must stay in step with
    // theirs.
    l.out.append(at < end || (parent && parent->End() > fileEnd && !l.saidFileEnd)
                     ? static_cast<std::size_t>(depth) * 2
                     : 0,
                 ' ');
    // With a parent ending at 1000 and the last child at 996, Next refuses a header that would
    // reach 1004, and the note reads "stopped at=996: 4 bytes left hold no atom".
    if (at < end) {
        l.out += Text("stopped at=", at, ": ", end - at, " bytes left hold no atom\n");
    } else if (parent && parent->End() > fileEnd && !l.saidFileEnd) {
        l.out += Text("stopped at=", fileEnd, ": the file ends ", parent->End() - fileEnd,
                      " bytes before the end of ", Raw(parent->type), "\n");
        // The inner call returns before its caller gets here, so setting this silences the
        // enclosing levels.
        l.saidFileEnd = true;
    }
}

}  // namespace

// Appends the listing to out without clearing it. False means only that the file could not be
// opened; damage found in the atoms is reported in the text and still returns true.
bool DescribeAtomTree(const char* fileName, std::string& out) {
    FileStream s;
    if (!s.Open(fileName, FileMode::kRead)) return false;
    Listing listing{s, out};
    Describe(listing, nullptr, 0);
    return true;
}

}  // namespace zep
