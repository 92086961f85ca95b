// Atoms built in memory: a header whose size is patched when the atom ends.
#include "atom_buffer.h"

#include "container/big_endian.h"

namespace zep {

std::size_t AtomBuffer::Begin(const char (&type)[5]) {
    const std::size_t start = bytes.size();
    AppendU32(bytes, 0);
    bytes.insert(bytes.end(), type, type + 4);
    return start;
}

void AtomBuffer::End(std::size_t start) {
    StoreU32(bytes.data() + start, static_cast<std::uint32_t>(bytes.size() - start));
}

}  // namespace zep
