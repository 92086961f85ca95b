#include "table_body.h"

#include <algorithm>

#include "../big_endian.h"

namespace zep::atoms {

TableBody ReadTableBody(FileStream& stream, const AtomCursor& atom, std::uint32_t prefixSize,
                        std::uint32_t entrySize) {
    TableBody table;
    const std::uint32_t available = atom.AvailableBody(stream);
    const std::uint32_t headerSize = 4 + prefixSize + 4;
    if (available < headerSize ||
        FAILED(stream.Seek(static_cast<std::int64_t>(atom.dataStart), FILE_BEGIN))) {
        AtomCursor::Skip(stream, atom);
        return table;
    }
    std::vector<std::uint8_t> header(headerSize);
    if (FAILED(stream.ReadExact(header.data(), headerSize))) {
        AtomCursor::Skip(stream, atom);
        return table;
    }
    table.prefix.assign(header.begin() + 4, header.begin() + 4 + prefixSize);
    table.storedCount = LoadU32(header.data() + 4 + prefixSize);
    const std::uint32_t fits = (available - headerSize) / entrySize;
    std::uint32_t count = std::min(table.storedCount, fits);
    table.entries.resize(static_cast<std::size_t>(count) * entrySize);
    std::uint32_t got = 0;
    if (count > 0 && FAILED(stream.Read(table.entries.data(),
                                        static_cast<std::uint32_t>(table.entries.size()), &got))) {
        got = 0;
    }
    table.entryCount = got / entrySize;
    table.entries.resize(static_cast<std::size_t>(table.entryCount) * entrySize);
    AtomCursor::Skip(stream, atom);
    return table;
}

}  // namespace zep::atoms
