// Reading the body of a sample table atom: version and flags, a 32-bit entry count, then fixed-size
// entries. The count is cut to what the atom's body and the file really hold.
#pragma once

#include <cstdint>
#include <vector>

#include "container/atom_cursor.h"
#include "container/file_stream.h"

namespace zep::atoms {

struct TableBody {
    std::uint32_t storedCount = 0;  // the count as the file states it
    std::uint32_t entryCount = 0;   // the entries actually present in entries
    std::vector<std::uint8_t>
        prefix;  // the bytes between version/flags and the count (e.g. "stsz")
    std::vector<std::uint8_t> entries;  // entryCount × entrySize bytes
};

// Reads a table whose count follows prefixSize bytes after the version and flags, with entries of
// entrySize bytes. Leaves the stream at the atom's end.
TableBody ReadTableBody(FileStream& stream, const AtomCursor& atom, std::uint32_t prefixSize,
                        std::uint32_t entrySize);

// Reads a table of 32-bit big-endian entries, bounded as ReadTableBody bounds them, straight into
// `entries` (converted in place, no copy of the body); the result's own entries stay empty.
TableBody ReadTableBodyU32(FileStream& stream, const AtomCursor& atom, std::uint32_t prefixSize,
                           std::vector<std::uint32_t>& entries);

}  // namespace zep::atoms
