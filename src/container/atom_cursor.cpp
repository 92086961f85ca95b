// Reading atom headers and bodies.
#include "container/atom_cursor.h"

#include <algorithm>
#include <limits>

#include "container/big_endian.h"
#include "container/checked_math.h"

namespace zep {

bool AtomCursor::Next(FileStream& stream, AtomCursor& child, const AtomCursor* parent) {
    if (stream.Mode() != FileMode::kRead && stream.Mode() != FileMode::kReadWrite) return false;
    const std::uint64_t start = stream.Tell();
    // A header that would cross its parent's end belongs to no child of it.
    if (parent && start + 8 > parent->End()) return false;
    std::uint8_t header[8];
    if (FAILED(stream.ReadExact(header, 8))) return false;
    AtomCursor atom;
    atom.start = start;
    atom.size = LoadU32(header);
    std::copy(header + 4, header + 8, atom.type);
    std::uint32_t headerSize = 8;
    if (atom.size == 0) {
        // The atom runs to the end of the file.
        atom.size = stream.Size() > start ? stream.Size() - start : 0;
    } else if (atom.size == 1) {
        if (parent && start + 16 > parent->End()) return false;
        std::uint8_t wide[8];
        if (FAILED(stream.ReadExact(wide, 8))) return false;
        atom.extendedSizeHigh = LoadU32(wide);
        atom.extendedSize = LoadU32(wide + 4);
        atom.size = LoadU64(wide);
        headerSize = 16;
    }
    // A size that cannot hold its own header would stop the walk from moving on.
    if (atom.size < headerSize) return false;
    // An end no file position can reach (a damaged high word) has no atom to skip to.
    constexpr std::uint64_t kLastPosition = std::numeric_limits<std::int64_t>::max();
    if (atom.size > kLastPosition - start) return false;
    atom.dataStart = start + headerSize;
    atom.dataSize = atom.size - headerSize;
    child = atom;
    return true;
}

void AtomCursor::Skip(FileStream& stream, const AtomCursor& atom) {
    stream.Seek(static_cast<std::int64_t>(atom.End()), FILE_BEGIN);
}

std::uint32_t AtomCursor::AvailableBody(const FileStream& stream) const {
    if (dataStart >= stream.Size()) return 0;
    return ClampToU32(std::min<std::uint64_t>(dataSize, stream.Size() - dataStart));
}

std::uint32_t AtomCursor::ReadBody(FileStream& stream, const AtomCursor& atom, void* record,
                                   std::uint32_t recordSize) {
    auto* bytes = static_cast<std::uint8_t*>(record);
    std::fill(bytes, bytes + recordSize, 0);
    std::uint32_t got = 0;
    const std::uint32_t want = std::min(recordSize, atom.AvailableBody(stream));
    if (want > 0 && SUCCEEDED(stream.Seek(static_cast<std::int64_t>(atom.dataStart), FILE_BEGIN))) {
        if (FAILED(stream.Read(bytes, want, &got))) got = 0;
    }
    Skip(stream, atom);
    return got;
}

}  // namespace zep
