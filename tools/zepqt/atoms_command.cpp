// zepqt atoms FILE: the atom tree of a movie with the fields of its header and table atoms.
#include <cstdio>

#include "command.h"
#include "container/atom_tree.h"

namespace zep::tool {

int RunAtoms(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fputs("usage: zepqt atoms FILE\n", stderr);
        return kExitUsage;
    }
    std::string listing;
    if (!DescribeAtomTree(args[0].c_str(), listing)) {
        std::fprintf(stderr, "zepqt: cannot open %s\n", args[0].c_str());
        return kExitFailed;
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return kExitOk;
}

}  // namespace zep::tool
