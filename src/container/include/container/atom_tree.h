// A listing of a movie file's atom tree, one line per atom: indentation by depth, the type, the
// size and the file offset, e.g. "  trak size=501 at=1024", followed, for the header and table
// atoms, by a line of their fields (counts with their first entries). Container atoms of the movie
// header are descended into, over the reader's own atom walk; where a walk stops before the end of
// its parent (or of the file), a line says where and why. At most kMaxAtomTreeLines atoms are
// listed. For tools and diagnostics.
#pragma once

#include <cstddef>
#include <string>

namespace zep {

inline constexpr std::size_t kMaxAtomTreeLines = 10000;

// Appends the listing of the file's atoms to out; false when the file cannot be opened.
bool DescribeAtomTree(const char* fileName, std::string& out);

}  // namespace zep
