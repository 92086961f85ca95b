// "dref": the data references of a track, which the reader passes over and the writer and the atom
// listing need.
#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"
#include "table_body.h"

namespace zep::atoms {
namespace {

// Reads, writes and prints the data reference table, whose entries are handled as fixed 12-byte
// records of size, type, and version with flags.
constexpr std::uint32_t kReferenceSize = 12;

}  // namespace

DataReferenceTable ReadDataReferences(FileStream& stream, const AtomCursor& atom) {
    const TableBody body = ReadTableBody(stream, atom, 0, kReferenceSize);
    DataReferenceTable table;
    // Kept apart from the number of entries read, so that the listing can show the count the atom
    // states even when it holds fewer.
    table.storedCount = body.storedCount;
    table.entries.resize(body.entryCount);
    for (std::uint32_t i = 0; i < body.entryCount; ++i) {
        const std::uint8_t* p = body.entries.data() + static_cast<std::size_t>(i) * kReferenceSize;
        table.entries[i] = {LoadU32(p), LoadU32(p + 4), LoadU32(p + 8)};
    }
    return table;
}

void AppendDataReferences(AtomBuffer& atoms, const std::vector<DataReference>& entries) {
    const std::size_t at = atoms.Begin("dref");
    AppendU32(atoms.bytes, 0);
    AppendU32(atoms.bytes, static_cast<std::uint32_t>(entries.size()));
    for (const DataReference& r : entries) {
        // The size written is that of the three fields appended here, whatever r.size says.
        AppendU32(atoms.bytes, kReferenceSize);
        AppendU32(atoms.bytes, r.type);
        AppendU32(atoms.bytes, r.versionAndFlags);
    }
    // Must follow the last append, since the size covers everything since Begin: one entry gives 8
    // + 4 + 4 + 12 = 28 bytes.
    atoms.End(at);
}

std::string DescribeDataReferences(const DataReferenceTable& table) {
    return EntriesText(table.storedCount, table.entries, [](const DataReference& r) {
        return Text(CodeText(r.type), "(", r.size, ")");
    });
}

}  // namespace zep::atoms
