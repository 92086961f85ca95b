// The text of atom fields in the atom listing.
#include "field_text.h"

#include <cctype>

#include "container/big_endian.h"
#include "container/four_cc.h"

namespace zep::atoms {

std::string CodeText(std::uint32_t code) {
    std::string text = FourCCText(code);
    // isprint takes an int and is undefined for negative values other than EOF, so bytes from 0x80
    // up need the unsigned cast.
    for (char& c : text)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return text;
}

std::string CodeText(const std::uint8_t (&type)[4]) {
    return CodeText(LoadU32(type));
}

std::string FixedText(std::uint32_t v, int fractionBits) {
    std::ostringstream text;
    // Dividing as double keeps the fraction: 0x00018000 with 16 fraction bits gives 1.5.
    text << static_cast<double>(v) / (1u << fractionBits);
    return text.str();
}

}  // namespace zep::atoms
