// "elst": the edit list. Reading does not follow edits; the list is read so that a damaged one is
// bounded like every other table, and then discarded by the caller.
#include "atom_readers.h"
#include "container/big_endian.h"
#include "table_body.h"

namespace zep::atoms {

std::vector<EditListEntry> ReadEditList(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t version = 0;
    AtomCursor::ReadBody(stream, atom, &version, 1);
    const std::uint32_t entrySize = version == 1 ? 20 : 12;
    const TableBody table = ReadTableBody(stream, atom, 0, entrySize);
    std::vector<EditListEntry> entries(table.entryCount);
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + static_cast<std::size_t>(i) * entrySize;
        if (version == 1) {
            entries[i] = {LoadU64(p), static_cast<std::int64_t>(LoadU64(p + 8)), LoadU32(p + 16)};
        } else {
            entries[i] = {LoadU32(p), static_cast<std::int32_t>(LoadU32(p + 4)), LoadU32(p + 8)};
        }
    }
    return entries;
}

std::uint32_t ReadCompressionType(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[4];
    if (AtomCursor::ReadBody(stream, atom, body, sizeof body) < sizeof body) return 0;
    return LoadU32(body);
}

}  // namespace zep::atoms
