// "dref": the data references of a track, and "dcom", the compression type of a compressed movie
// header: small atoms the reader passes over or reads one field of, which the writer or the atom
// listing also need.
#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"
#include "table_body.h"

namespace zep::atoms {
namespace {

constexpr std::uint32_t kReferenceSize = 12;

}  // namespace

DataReferenceTable ReadDataReferences(FileStream& stream, const AtomCursor& atom) {
    const TableBody body = ReadTableBody(stream, atom, 0, kReferenceSize);
    DataReferenceTable table;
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
        AppendU32(atoms.bytes, kReferenceSize);
        AppendU32(atoms.bytes, r.type);
        AppendU32(atoms.bytes, r.versionAndFlags);
    }
    atoms.End(at);
}

std::string DescribeDataReferences(const DataReferenceTable& table) {
    return EntriesText(table.storedCount, table.entries, [](const DataReference& r) {
        return Text(CodeText(r.type), "(", r.size, ")");
    });
}

std::uint32_t ReadCompressionType(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[4];
    if (AtomCursor::ReadBody(stream, atom, body, sizeof body) < sizeof body) return 0;
    return LoadU32(body);
}

std::string DescribeCompressionType(std::uint32_t type) {
    return Text("compression=", CodeText(type));
}

}  // namespace zep::atoms
