// "elst": the edit list, bounded like every other table and kept on its track. Version 1 entries
// carry a 64-bit duration and media time.
#include <algorithm>
#include <limits>
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"
#include "table_body.h"

namespace zep::atoms {
namespace {

// Converts the edit list between its stored bytes and EditListEntry records, and prints it. The
// version sets the width of each entry's duration and media time: the reader takes it from the
// atom, the writer derives it from the values.
constexpr std::uint32_t kEntrySize = 12;
constexpr std::uint32_t kWideEntrySize = 20;

// The duration is unsigned and the media time signed, so each has its own range; a media time of
// -1 fits the narrow form.
bool NeedsWide(const EditListEntry& e) {
    return e.trackDuration > 0xFFFFFFFFull ||
           e.mediaTime < std::numeric_limits<std::int32_t>::min() ||
           e.mediaTime > std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::vector<EditListEntry> ReadEditList(FileStream& stream, const AtomCursor& atom) {
    // The version is read ahead of the table because the entry size depends on it. An empty body
    // leaves it 0.
    std::uint8_t version = 0;
    AtomCursor::ReadBody(stream, atom, &version, 1);
    const std::uint32_t entrySize = version == 1 ? kWideEntrySize : kEntrySize;
    const TableBody table = ReadTableBody(stream, atom, 0, entrySize);
    std::vector<EditListEntry> entries(table.entryCount);
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + static_cast<std::size_t>(i) * entrySize;
        if (version == 1) {
            entries[i] = {LoadU64(p), static_cast<std::int64_t>(LoadU64(p + 8)), LoadU32(p + 16)};
        } else {
            // The cast to 32 signed bits comes before widening, so a stored 0xFFFFFFFF becomes -1
            // and not 4294967295.
            entries[i] = {LoadU32(p), static_cast<std::int32_t>(LoadU32(p + 4)), LoadU32(p + 8)};
        }
    }
    return entries;
}

void AppendEditList(AtomBuffer& atoms, const std::vector<EditListEntry>& entries) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    // The version holds for the whole atom, so one large entry widens them all: durations of 600
    // and 5000000000 make two 20-byte entries and an atom of 8 + 8 + 40 = 56 bytes.
    const bool wide = std::any_of(entries.begin(), entries.end(), NeedsWide);
    const std::size_t at = atoms.Begin("elst");
    AppendU32(out, VersionAndFlags(wide ? 1 : 0, 0));
    AppendU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const EditListEntry& e : entries) {
        if (wide) {
            AppendU64(out, e.trackDuration);
            AppendU64(out, static_cast<std::uint64_t>(e.mediaTime));
        } else {
            // These casts lose nothing, as NeedsWide was false for every entry.
            AppendU32(out, static_cast<std::uint32_t>(e.trackDuration));
            AppendU32(out, static_cast<std::uint32_t>(e.mediaTime));
        }
        AppendU32(out, e.mediaRate);
    }
    atoms.End(at);
}

std::string DescribeEditList(const std::vector<EditListEntry>& entries) {
    std::ostringstream text;
    // The count is of the entries read, which may be fewer than the atom states; only the first
    // kFirstEntries are spelled out.
    text << "count=" << entries.size() << ":";
    for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), kFirstEntries); ++i)
        text << " {duration=" << entries[i].trackDuration << " media_time=" << entries[i].mediaTime
             << " rate=" << FixedText(entries[i].mediaRate, 16) << "}";
    return text.str();
}

}  // namespace zep::atoms
