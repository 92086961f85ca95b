/*
 * Loads a table atom's body into memory, sized by the bytes present rather than by the count in
 * the file alone. Both public functions run ReadInto, which reads the header, asks allocate for
 * storage, reads the entries into it and reports through shrink how many arrived. One keeps the
 * raw bytes in its result; the other turns them into integers in the caller's vector.
 */
#include "table_body.h"

#include <algorithm>

#include "container/big_endian.h"

namespace zep::atoms {
namespace {

// Reads the header and the entries of a table into the storage that allocate(count) provides for
// count entries, then calls shrink(entries read). Leaves the stream at the atom's end.
template <typename Allocate, typename Shrink>
TableBody ReadInto(FileStream& stream, const AtomCursor& atom, std::uint32_t prefixSize,
                   std::uint32_t entrySize, Allocate allocate, Shrink shrink) {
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
    // Bounding by the body keeps a huge stated count from driving the allocation, and count *
    // entrySize within 32 bits: 40 body bytes with 8-byte entries leave (40 - 8) / 8 = 4, even if
    // the file states 1000.
    const std::uint32_t fits = (available - headerSize) / entrySize;
    const std::uint32_t count = std::min(table.storedCount, fits);
    std::uint8_t* entries = allocate(count);
    std::uint32_t got = 0;
    if (count > 0 && FAILED(stream.Read(entries, count * entrySize, &got))) got = 0;
    // A short read keeps whole entries only: 20 bytes of 8-byte entries count as 2.
    table.entryCount = got / entrySize;
    shrink(table.entryCount);
    AtomCursor::Skip(stream, atom);
    return table;
}

}  // namespace

TableBody ReadTableBody(FileStream& stream, const AtomCursor& atom, std::uint32_t prefixSize,
                        std::uint32_t entrySize) {
    std::vector<std::uint8_t> entries;
    TableBody table = ReadInto(
        stream, atom, prefixSize, entrySize,
        [&](std::uint32_t count) {
            entries.resize(static_cast<std::size_t>(count) * entrySize);
            return entries.data();
        },
        [&](std::uint32_t count) { entries.resize(static_cast<std::size_t>(count) * entrySize); });
    table.entries = std::move(entries);
    return table;
}

TableBody ReadTableBodyU32(FileStream& stream, const AtomCursor& atom, std::uint32_t prefixSize,
                           std::vector<std::uint32_t>& entries) {
    TableBody table = ReadInto(
        stream, atom, prefixSize, 4,
        [&](std::uint32_t count) {
            entries.resize(count);
            return reinterpret_cast<std::uint8_t*>(entries.data());
        },
        [&](std::uint32_t count) { entries.resize(count); });
    // Until here the vector holds the file's big-endian bytes; LoadU32 reads an element's four
    // bytes before the assignment overwrites them.
    for (std::uint32_t& e : entries)
        e = LoadU32(reinterpret_cast<const std::uint8_t*>(&e));
    entries.shrink_to_fit();
    return table;
}

}  // namespace zep::atoms
