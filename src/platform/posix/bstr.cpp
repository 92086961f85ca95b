// BSTR: [u32 byte length][characters][NUL WCHAR]; the handed-out pointer addresses the characters.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/win32.h"

namespace {

// Allocates, replaces, measures and frees length-prefixed strings. The allocating calls end in one
// helper that builds the whole block and returns a pointer just past the prefix; measuring and
// freeing step back by the same prefix to reach the block. A string must therefore come from these
// functions and go back through SysFreeString, as plain free would get an address inside the
// block.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Takes a size in bytes, not characters. A null source gives a zero-filled string of that size for
// the caller to write into, and a size of 0 still gives a real, non-null string.
BSTR AllocateBytes(const void* source, std::size_t bytes) {
    // The byte length must fit the 32-bit prefix; Windows refuses anything near 4 GiB as well.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - kPrefix - sizeof(WCHAR) - 1)
        return nullptr;
    // Room for the prefix, the bytes and a whole terminating WCHAR (also after an odd byte count).
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR) + 1));
    if (!block) return nullptr;
    auto length = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &length, kPrefix);
    if (source)
        std::memcpy(block + kPrefix, source, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    // Clears three bytes: after an odd count such as 3, offsets 3 to 5 are zero, which covers the
    // aligned WCHAR at offset 4.
    std::memset(block + kPrefix + bytes, 0, sizeof(WCHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

// Expects a non-null string made by AllocateBytes; callers test for null first.
unsigned char* BlockOf(BSTR s) {
    return reinterpret_cast<unsigned char*>(s) - kPrefix;
}

std::size_t Length(const OLECHAR* s) {
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

}  // namespace

// Measures up to the first NUL, so text with embedded NULs has to go through SysAllocStringLen.
BSTR SysAllocString(const OLECHAR* source) {
    if (!source) return nullptr;
    return AllocateBytes(source, Length(source) * sizeof(OLECHAR));
}

// Widened before multiplying: with a 64-bit size_t, 0x80000000 two-byte characters stay 4 GiB and
// are refused, where 32-bit arithmetic would wrap to 0.
BSTR SysAllocStringLen(const OLECHAR* source, UINT length) {
    return AllocateBytes(source, static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR source, UINT length) {
    return AllocateBytes(source, length);
}

// The old string is freed only once the new one exists, so a failure leaves the target as it was
// and source may point into the old string.
INT SysReAllocStringLen(BSTR* target, const OLECHAR* source, UINT length) {
    if (!target) return FALSE;
    BSTR fresh = SysAllocStringLen(source, length);
    if (!fresh) return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

// A null source empties the target and counts as success.
INT SysReAllocString(BSTR* target, const OLECHAR* source) {
    if (!target) return FALSE;
    if (!source) {
        SysFreeString(*target);
        *target = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(target, source, static_cast<UINT>(Length(source)));
}

void SysFreeString(BSTR s) {
    if (s) std::free(BlockOf(s));
}

UINT SysStringByteLen(BSTR s) {
    if (!s) return 0;
    std::uint32_t length;
    std::memcpy(&length, BlockOf(s), kPrefix);
    return length;
}

// Rounds down: 5 bytes are 2 characters with a two-byte OLECHAR.
UINT SysStringLen(BSTR s) {
    return SysStringByteLen(s) / sizeof(OLECHAR);
}
