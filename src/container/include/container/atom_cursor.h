// AtomCursor: one atom header read from a FileStream (size, raw type, where header and body lie)
// and the operations that walk a level of the atom tree. Atom types compare as raw bytes, so "moov"
// never equals "MOOV". Sizes and offsets are 64-bit, so movies past 4 GiB walk as any other.
#pragma once

#include <cstdint>
#include <cstring>

#include "container/file_stream.h"

namespace zep {

struct AtomCursor {
    std::uint64_t size = 0;              // the whole atom, header included
    std::uint8_t type[4] = {};           // raw type bytes as stored
    std::uint32_t extendedSize = 0;      // low 32 bits of a 64-bit size (0 when none)
    std::uint32_t extendedSizeHigh = 0;  // high 32 bits of a 64-bit size (0 when none)
    std::uint64_t start = 0;             // file offset of the first header byte
    std::uint64_t dataStart = 0;         // file offset of the first byte after the header
    std::uint64_t dataSize = 0;          // size less the header (8, or 16 with a 64-bit size)

    bool Is(const char (&code)[5]) const { return std::memcmp(type, code, 4) == 0; }
    std::uint64_t End() const { return start + size; }

    // Reads the next atom header at the stream's position into child. Fails when the stream is not
    // open for reading, when parent is given and the header would not lie wholly inside it, when
    // the header cannot be read, when the size cannot hold its own header (which would stop the
    // walk from progressing) or when its end lies beyond any file position (2^63 - 1). A size of 0
    // runs to the end of the file; a size of 1 takes the 64-bit size that follows and a 16-byte
    // header. A size may run past its parent or the file (a file cut short): whatever reads a body
    // takes no more than the file holds (AvailableBody).
    static bool Next(FileStream& stream, AtomCursor& child, const AtomCursor* parent);
    // Moves the stream to the atom's end (start + size).
    static void Skip(FileStream& stream, const AtomCursor& atom);
    // Reads the atom's body, up to recordSize bytes, into record (zero-filling what the body or the
    // file does not hold) and leaves the stream at the atom's end. Returns the body bytes read.
    static std::uint32_t ReadBody(FileStream& stream, const AtomCursor& atom, void* record,
                                  std::uint32_t recordSize);
    // The body bytes that the file really holds: the data size, cut at the end of the file and at
    // 0xFFFFFFFF (what one read of a body can take).
    std::uint32_t AvailableBody(const FileStream& stream) const;
};

}  // namespace zep
