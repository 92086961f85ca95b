// The atom listing: the reader's walk (AtomCursor) and its atom readers, printed.
#include "container/atom_tree.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "atoms/atoms.h"
#include "atoms/field_text.h"
#include "container/atom_cursor.h"
#include "container/big_endian.h"
#include "container/esds.h"
#include "container/four_cc.h"

namespace zep {
namespace {

using atoms::CodeText;
using atoms::kFirstEntries;
using atoms::Text;

// Lists a file's atoms as indented text by walking their headers recursively. DescribeAtomTree
// opens the file and starts Describe at the top level; Describe prints one line per atom, has
// DescribeFields add the field lines its table entry yields, and calls itself for containers. One
// Listing is shared by all depths: the line count caps the whole walk, and kind carries the media
// type found in a track's media header to the later reading of its sample descriptions. The stream
// position is shared too, so each level moves it back to an atom's end before reading the next
// header.
struct Listing {
    FileStream& s;
    std::string& out;
    std::size_t lines = 0;
    MediaKind kind = MediaKind::kNone;  // of the track being listed
    bool saidFileEnd = false;
};

// The type is four stored bytes with no terminator, hence memcmp over exactly 4. An atom whose
// type is not named here is listed without a look for children.
bool IsContainer(const AtomCursor& a) {
    for (const char* type :
         {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "udta", "cmov", "gmhd"}) {
        if (std::memcmp(a.type, type, 4) == 0) return true;
    }
    return false;
}

// Field lines do not add to l.lines, so the limit on the listing counts atoms only.
void Fields(Listing& l, int depth, const std::string& fields) {
    l.out.append(static_cast<std::size_t>(depth) * 2, ' ');
    l.out += Text("- ", fields, "\n");
}

// "ftyp", which only the listing reads: the brand, its version and the first compatible brands.
std::vector<std::string> DescribeFileType(FileStream& s, const AtomCursor& a, MediaKind) {
    // Room for the brand, its version and at most twice kFirstEntries compatible brands; later
    // ones are not listed.
    std::uint8_t body[8 + 4 * kFirstEntries * 2] = {};
    const std::uint32_t got = AtomCursor::ReadBody(s, a, body, sizeof body);
    if (got < 8) return {};
    std::ostringstream text;
    text << "brand=" << CodeText(LoadU32(body)) << " version=" << LoadU32(body + 4)
         << " compatible=";
    // A trailing piece shorter than a brand is dropped: with got at 18, the brands at 8 and 12 are
    // printed and the last 2 bytes are not.
    for (std::uint32_t i = 8; i + 4 <= got; i += 4)
        text << (i > 8 ? "," : "") << CodeText(LoadU32(body + i));
    return {text.str()};
}

// The line an atom's home describes its record with (none when it returns no text).
template <auto Read, auto Describe>
std::vector<std::string> Line(FileStream& s, const AtomCursor& a, MediaKind) {
    std::string line = Describe(Read(s, a));
    if (line.empty()) return {};
    return {std::move(line)};
}

// Gives ReadChunkOffsets the two-argument form that Line calls; the width is a template argument,
// so "stco" and "co64" each have their own reader.
template <bool wide>
atoms::SampleTable<std::uint64_t> ReadOffsets(FileStream& s, const AtomCursor& a) {
    return atoms::ReadChunkOffsets(s, a, wide);
}

// Bypasses Line because it needs the track's kind to read the entries and returns several lines.
std::vector<std::string> DescribeDescriptions(FileStream& s, const AtomCursor& a, MediaKind kind) {
    return atoms::DescribeSampleDescriptions(atoms::ReadSampleDescriptions(s, a, kind), kind);
}

// The atoms whose fields are listed: the body each needs (a shorter one is said to be too short)
// and what lists them.
struct Described {
    const char* type;
    // 0 means no length check here: the describer itself copes with a short body.
    std::uint32_t minimumBody;
    std::vector<std::string> (*describe)(FileStream& s, const AtomCursor& a, MediaKind kind);
};
const Described kDescribed[] = {
    {"ftyp", 0, DescribeFileType},
    {"mvhd", atoms::kMovieHeaderBody, Line<atoms::ReadMovieHeader, atoms::DescribeMovieHeader>},
    {"tkhd", atoms::kTrackHeaderBody, Line<atoms::ReadTrackHeader, atoms::DescribeTrackHeader>},
    {"mdhd", atoms::kMediaHeaderBody, Line<atoms::ReadMediaHeader, atoms::DescribeMediaHeader>},
    {"hdlr", atoms::kHandlerBody, Line<atoms::ReadHandler, atoms::DescribeHandler>},
    {"vmhd", atoms::kVideoMediaHeaderBody,
     Line<atoms::ReadVideoMediaHeader, atoms::DescribeVideoMediaHeader>},
    {"smhd", atoms::kSoundMediaHeaderBody,
     Line<atoms::ReadSoundMediaHeader, atoms::DescribeSoundMediaHeader>},
    {"elst", 0, Line<atoms::ReadEditList, atoms::DescribeEditList>},
    {"dref", 0, Line<atoms::ReadDataReferences, atoms::DescribeDataReferences>},
    {"stsd", 0, DescribeDescriptions},
    {"stts", 0, Line<atoms::ReadTimeToSample, atoms::DescribeTimeToSample>},
    {"stss", 0, Line<atoms::ReadSyncSamples, atoms::DescribeSyncSamples>},
    {"stco", 0, Line<ReadOffsets<false>, atoms::DescribeChunkOffsets>},
    {"co64", 0, Line<ReadOffsets<true>, atoms::DescribeChunkOffsets>},
    {"stsc", 0, Line<atoms::ReadSampleToChunk, atoms::DescribeSampleToChunk>},
    {"stsz", 0, Line<atoms::ReadSampleSizes, atoms::DescribeSampleSizes>},
    {"dcom", 0, Line<atoms::ReadCompressionType, atoms::DescribeCompressionType>},
    {"cmvd", 0, Line<atoms::ReadCompressedMovieData, atoms::DescribeCompressedMovieData>},
};

void DescribeFields(Listing& l, const AtomCursor& a, int depth) {
    FileStream& s = l.s;
    // The kind is noted before the table is searched and stays in the listing, so that an "stsd"
    // met later in the same track is read as video or sound entries.
    if (a.Is("vmhd")) l.kind = MediaKind::kVideo;
    if (a.Is("smhd")) l.kind = MediaKind::kSound;
    if (a.Is("gmhd")) l.kind = MediaKind::kOther;
    for (const Described& d : kDescribed) {
        if (std::memcmp(a.type, d.type, 4) != 0) continue;
        // Tested before any read, so missing fields are not printed as the zeros that ReadBody
        // fills in.
        if (a.AvailableBody(s) < d.minimumBody) {
            Fields(l, depth,
                   Text("body of ", a.AvailableBody(s), " bytes, too short for its fields (",
                        d.minimumBody, ")"));
            return;
        }
        for (const std::string& line : d.describe(s, a, l.kind))
            Fields(l, depth, line);
        return;
    }
}

// Expects the stream at the first header to list: the file's start, or the parent's dataStart.
void Describe(Listing& l, const AtomCursor* parent, int depth) {
    AtomCursor a;
    // Holds the end of the last atom listed. Tell would not do after the loop, as a failed Next
    // may already have consumed header bytes.
    std::uint64_t at = l.s.Tell();
    // The limit is tested first, so no header is read once it is reached.
    while (l.lines < kMaxAtomTreeLines && AtomCursor::Next(l.s, a, parent)) {
        l.out.append(static_cast<std::size_t>(depth) * 2, ' ');
        l.out += Text(CodeText(a.type), " size=", a.size, " at=", a.start);
        if (a.End() > l.s.Size()) l.out += " (runs past the end of the file)";
        l.out += "\n";
        ++l.lines;
        // Without this reset, a track lacking a media header would have its descriptions read as
        // the previous track's kind.
        if (a.Is("trak")) l.kind = MediaKind::kNone;
        DescribeFields(l, a, depth + 1);
        // Bounds the recursion on deeply nested files: a container at depth 16 is still listed,
        // but not opened.
        if (IsContainer(a) && depth < 16) {
            AtomCursor::Skip(l.s, a);
            l.s.Seek(static_cast<std::int64_t>(a.dataStart), FILE_BEGIN);
            Describe(l, &a, depth + 1);
        }
        // The field readers and the nested walk leave the stream at various places; the next
        // sibling's header starts at this atom's end.
        AtomCursor::Skip(l.s, a);
        at = a.End();
    }
    // Stopping at the limit says nothing about the file, so no "stopped" line is due.
    if (l.lines >= kMaxAtomTreeLines) return;
    // Where the walk ended before its parent's end (or the file's): a header that could not be
    // read or could not hold itself, or the end of a file cut short (said once, innermost).
    const std::uint64_t fileEnd = l.s.Size();
    // Say the parent ends at 1000 and the file at 900. A last child ending at 880 gives "20 bytes
    // left hold no atom"; one ending at 900 gives "the file ends 100 bytes before the end of" the
    // parent.
    const std::uint64_t end = parent ? std::min<std::uint64_t>(parent->End(), fileEnd) : fileEnd;
    // Indents only when one of the two lines below follows, so this condition must change together
    // with theirs.
    l.out.append(at < end || (parent && parent->End() > fileEnd && !l.saidFileEnd)
                     ? static_cast<std::size_t>(depth) * 2
                     : 0,
                 ' ');
    if (at < end) {
        l.out += Text("stopped at=", at, ": ", end - at, " bytes left hold no atom\n");
    } else if (parent && parent->End() > fileEnd && !l.saidFileEnd) {
        l.out += Text("stopped at=", fileEnd, ": the file ends ", parent->End() - fileEnd,
                      " bytes before the end of ", CodeText(parent->type), "\n");
        // Enclosing containers usually run past the file's end as well; the innermost returns
        // first and silences them.
        l.saidFileEnd = true;
    }
}

}  // namespace

// False means only that the file could not be opened; damage is reported in the text. The listing
// is appended to out, which is not cleared first.
bool DescribeAtomTree(const char* fileName, std::string& out) {
    FileStream s;
    if (!s.Open(fileName, FileMode::kRead)) return false;
    Listing listing{s, out};
    Describe(listing, nullptr, 0);
    return true;
}

}  // namespace zep
