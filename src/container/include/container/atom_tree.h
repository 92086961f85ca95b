// A listing of a movie file's atom tree, one line per atom: indentation by depth, the type, the
// size and the file offset, e.g. "  trak size=501 at=1024". Container atoms of the movie header are
// descended into; at most kMaxAtomTreeLines lines are written. For tools and diagnostics.
#pragma once

#include <cstddef>
#include <string>

namespace zep {

inline constexpr std::size_t kMaxAtomTreeLines = 10000;

// Appends the listing of the file's atoms to out; false when the file cannot be opened.
bool DescribeAtomTree(const char* fileName, std::string& out);

}  // namespace zep
