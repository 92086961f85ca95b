// The atom listing: the reader's walk (AtomCursor) and its atom readers, printed.
#include "container/atom_tree.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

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

struct Listing {
    FileStream& s;
    std::string& out;
    std::size_t lines = 0;
    MediaKind kind = MediaKind::kNone;  // of the track being listed
    bool saidFileEnd = false;
};

bool IsContainer(const AtomCursor& a) {
    for (const char* type :
         {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "udta", "cmov", "gmhd"}) {
        if (std::memcmp(a.type, type, 4) == 0) return true;
    }
    return false;
}

void Fields(Listing& l, int depth, const std::string& fields) {
    l.out.append(static_cast<std::size_t>(depth) * 2, ' ');
    l.out += Text("- ", fields, "\n");
}

// The body sizes the fixed-field atoms need.
std::uint32_t FieldsSize(const AtomCursor& a) {
    if (a.Is("mvhd")) return atoms::kMovieHeaderBody;
    if (a.Is("tkhd")) return atoms::kTrackHeaderBody;
    if (a.Is("mdhd")) return atoms::kMediaHeaderBody;
    if (a.Is("hdlr")) return atoms::kHandlerBody;
    if (a.Is("vmhd")) return atoms::kVideoMediaHeaderBody;
    if (a.Is("smhd")) return atoms::kSoundMediaHeaderBody;
    return 0;
}

void DescribeFields(Listing& l, const AtomCursor& a, int depth) {
    FileStream& s = l.s;
    if (a.Is("vmhd")) l.kind = MediaKind::kVideo;
    if (a.Is("smhd")) l.kind = MediaKind::kSound;
    if (const std::uint32_t need = FieldsSize(a); a.AvailableBody(s) < need) {
        Fields(
            l, depth,
            Text("body of ", a.AvailableBody(s), " bytes, too short for its fields (", need, ")"));
        return;
    }
    if (a.Is("ftyp")) {
        std::uint8_t body[8 + 4 * kFirstEntries * 2] = {};
        const std::uint32_t got = AtomCursor::ReadBody(s, a, body, sizeof body);
        if (got < 8) return;
        std::ostringstream text;
        text << "brand=" << CodeText(LoadU32(body)) << " version=" << LoadU32(body + 4)
             << " compatible=";
        for (std::uint32_t i = 8; i + 4 <= got; i += 4)
            text << (i > 8 ? "," : "") << CodeText(LoadU32(body + i));
        Fields(l, depth, text.str());
    } else if (a.Is("mvhd")) {
        Fields(l, depth, atoms::DescribeMovieHeader(atoms::ReadMovieHeader(s, a)));
    } else if (a.Is("tkhd")) {
        Fields(l, depth, atoms::DescribeTrackHeader(atoms::ReadTrackHeader(s, a)));
    } else if (a.Is("mdhd")) {
        Fields(l, depth, atoms::DescribeMediaHeader(atoms::ReadMediaHeader(s, a)));
    } else if (a.Is("hdlr")) {
        Fields(l, depth, atoms::DescribeHandler(atoms::ReadHandler(s, a)));
    } else if (a.Is("vmhd")) {
        Fields(l, depth, atoms::DescribeVideoMediaHeader(atoms::ReadVideoMediaHeader(s, a)));
    } else if (a.Is("smhd")) {
        Fields(l, depth, atoms::DescribeSoundMediaHeader(atoms::ReadSoundMediaHeader(s, a)));
    } else if (a.Is("gmhd")) {
        l.kind = MediaKind::kOther;
    } else if (a.Is("elst")) {
        Fields(l, depth, atoms::DescribeEditList(atoms::ReadEditList(s, a)));
    } else if (a.Is("dref")) {
        Fields(l, depth, atoms::DescribeDataReferences(atoms::ReadDataReferences(s, a)));
    } else if (a.Is("stsd")) {
        for (const std::string& line :
             atoms::DescribeSampleDescriptions(atoms::ReadSampleDescriptions(s, a, l.kind), l.kind))
            Fields(l, depth, line);
    } else if (a.Is("stts")) {
        Fields(l, depth, atoms::DescribeTimeToSample(atoms::ReadTimeToSample(s, a)));
    } else if (a.Is("stss")) {
        Fields(l, depth, atoms::DescribeSyncSamples(atoms::ReadSyncSamples(s, a)));
    } else if (a.Is("stco") || a.Is("co64")) {
        Fields(l, depth, atoms::DescribeChunkOffsets(atoms::ReadChunkOffsets(s, a, a.Is("co64"))));
    } else if (a.Is("stsc")) {
        Fields(l, depth, atoms::DescribeSampleToChunk(atoms::ReadSampleToChunk(s, a)));
    } else if (a.Is("stsz")) {
        const atoms::SampleSizeTable table = atoms::ReadSampleSizes(s, a);
        if (table.complete) Fields(l, depth, atoms::DescribeSampleSizes(table));
    } else if (a.Is("dcom")) {
        Fields(l, depth, atoms::DescribeCompressionType(atoms::ReadCompressionType(s, a)));
    } else if (a.Is("cmvd")) {
        const atoms::CompressedMovieData data = atoms::ReadCompressedMovieData(s, a);
        if (data.complete) Fields(l, depth, atoms::DescribeCompressedMovieData(data));
    }
}

void Describe(Listing& l, const AtomCursor* parent, int depth) {
    AtomCursor a;
    std::uint64_t at = l.s.Tell();
    while (l.lines < kMaxAtomTreeLines && AtomCursor::Next(l.s, a, parent)) {
        l.out.append(static_cast<std::size_t>(depth) * 2, ' ');
        l.out += Text(CodeText(a.type), " size=", a.size, " at=", a.start);
        if (a.End() > l.s.Size()) l.out += " (runs past the end of the file)";
        l.out += "\n";
        ++l.lines;
        if (a.Is("trak")) l.kind = MediaKind::kNone;
        DescribeFields(l, a, depth + 1);
        if (IsContainer(a) && depth < 16) {
            AtomCursor::Skip(l.s, a);
            l.s.Seek(static_cast<std::int64_t>(a.dataStart), FILE_BEGIN);
            Describe(l, &a, depth + 1);
        }
        AtomCursor::Skip(l.s, a);
        at = a.End();
    }
    if (l.lines >= kMaxAtomTreeLines) return;
    // Where the walk ended before its parent's end (or the file's): a header that could not be
    // read or could not hold itself, or the end of a file cut short (said once, innermost).
    const std::uint64_t fileEnd = l.s.Size();
    const std::uint64_t end = parent ? std::min<std::uint64_t>(parent->End(), fileEnd) : fileEnd;
    l.out.append(at < end || (parent && parent->End() > fileEnd && !l.saidFileEnd)
                     ? static_cast<std::size_t>(depth) * 2
                     : 0,
                 ' ');
    if (at < end) {
        l.out += Text("stopped at=", at, ": ", end - at, " bytes left hold no atom\n");
    } else if (parent && parent->End() > fileEnd && !l.saidFileEnd) {
        l.out += Text("stopped at=", fileEnd, ": the file ends ", parent->End() - fileEnd,
                      " bytes before the end of ", CodeText(parent->type), "\n");
        l.saidFileEnd = true;
    }
}

}  // namespace

bool DescribeAtomTree(const char* fileName, std::string& out) {
    FileStream s;
    if (!s.Open(fileName, FileMode::kRead)) return false;
    Listing listing{s, out};
    Describe(listing, nullptr, 0);
    return true;
}

}  // namespace zep
