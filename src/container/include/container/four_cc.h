// Four-character codes: a code taken from inside a record is a host integer whose most significant
// byte is the first character ("mp4v" == 0x6D703476). Atom types stay raw bytes (see AtomCursor).
#pragma once

#include <cstdint>
#include <string>

namespace zep {

// The integer of a four-character literal, e.g. FourCC("mp4v") == 0x6D703476.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The four characters of a code, first character first (non-printable bytes are kept as they are).
inline std::string FourCCText(std::uint32_t code) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

}  // namespace zep
