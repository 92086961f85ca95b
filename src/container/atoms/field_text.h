// The text of atom fields as the atom listing shows them: printed values one after the other,
// four-character codes with unprintable bytes as '?', fixed-point numbers, and the first entries
// of a table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

namespace zep::atoms {

// Table entries shown before "...".
inline constexpr std::uint32_t kFirstEntries = 5;

// The arguments printed one after the other (string concatenation of temporaries trips GCC 12's
// -Wrestrict at -O3).
template <typename... Parts>
std::string Text(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

// A four-character code, its unprintable bytes shown as '?'.
std::string CodeText(std::uint32_t code);
// Raw type bytes, as CodeText shows them.
std::string CodeText(const std::uint8_t (&type)[4]);
// A fixed-point value with fractionBits fraction bits (16.16, 8.8).
std::string FixedText(std::uint32_t v, int fractionBits);

// "count=N: e1 e2 ... ": a table stated to hold storedCount entries of which entries holds those
// the atom had (a note says how many when fewer), the first kFirstEntries printed by entry().
template <typename Entries, typename Entry>
std::string EntriesText(std::uint32_t storedCount, const Entries& entries, Entry entry) {
    std::ostringstream text;
    const auto count = static_cast<std::uint32_t>(entries.size());
    text << "count=" << storedCount;
    if (count < storedCount) text << " (" << count << " in the atom)";
    const std::uint32_t shown = std::min(count, kFirstEntries);
    if (shown) text << ":";
    for (std::uint32_t i = 0; i < shown; ++i)
        text << " " << entry(entries[i]);
    if (count > shown) text << " ...";
    return text.str();
}

}  // namespace zep::atoms
