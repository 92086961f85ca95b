#include "container/atom_tree.h"

#include <cctype>
#include <cstring>

#include "container/atom_cursor.h"

namespace zep {
namespace {

bool IsContainer(const AtomCursor& a) {
    for (const char* type :
         {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "udta", "cmov", "gmhd"}) {
        if (std::memcmp(a.type, type, 4) == 0) return true;
    }
    return false;
}

void Describe(FileStream& s, const AtomCursor* parent, int depth, std::string& out,
              std::size_t& lines) {
    AtomCursor a;
    while (lines < kMaxAtomTreeLines && AtomCursor::Next(s, a, parent)) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        for (std::uint8_t c : a.type)
            out += std::isprint(c) ? static_cast<char>(c) : '?';
        out += " size=" + std::to_string(a.size) + " at=" + std::to_string(a.start) + "\n";
        ++lines;
        if (IsContainer(a) && depth < 16) Describe(s, &a, depth + 1, out, lines);
        AtomCursor::Skip(s, a);
    }
}

}  // namespace

bool DescribeAtomTree(const char* fileName, std::string& out) {
    FileStream s;
    if (!s.Open(fileName, FileMode::kRead)) return false;
    std::size_t lines = 0;
    Describe(s, nullptr, 0, out, lines);
    return true;
}

}  // namespace zep
