// zepqt info [--json] [--as-shown] FILE: opens FILE through IQuickTimeFile and prints what the
// component reports.
#include <cstdio>

#include "command.h"
#include "movie_host.h"
#include "movie_info.h"

namespace zep::tool {

// Reads its arguments in one pass, with options and the file name in any order, and opens the
// movie only when exactly one name was found.
int RunInfo(const std::vector<std::string>& args) {
    bool json = false;
    bool asShown = false;
    bool options = true;  // "--" ends the options, so that a file name may begin with "-"
    std::string file;
    for (const std::string& arg : args) {
        // Only the first "--" is taken as the marker; a second one is a file name. A lone "-" is
        // also a name, since the unknown option test wants more than one character.
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg == "--as-shown") {
            asShown = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(
                stderr,
                "zepqt info: unknown option %s\nusage: zepqt info [--json] [--as-shown] FILE\n",
                arg.c_str());
            return kExitUsage;
        } else if (file.empty()) {
            // An empty argument leaves file empty, so given alone it ends in the usage message.
            file = arg;
        } else {
            std::fprintf(
                stderr,
                "zepqt info: one file at a time\nusage: zepqt info [--json] [--as-shown] FILE\n");
            return kExitUsage;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: zepqt info [--json] [--as-shown] FILE\n");
        return kExitUsage;
    }

    MovieHost host;
    if (!host.Open(file, asShown)) {
        std::fprintf(stderr, "zepqt: %s: %s\n", file.c_str(), host.Error().c_str());
        return kExitFailed;
    }
    MovieInfo info;
    if (!ReadMovieInfo(host.File(), info)) {
        std::fprintf(stderr, "zepqt: %s: the component did not report its properties\n",
                     file.c_str());
        return kExitFailed;
    }
    // Only the text report is handed the file name.
    const std::string report = json ? JsonReport(info) : TextReport(file, info);
    std::fputs(report.c_str(), stdout);
    // Output may sit in the buffer until here, so a write that fails in the flush turns into a
    // failed exit code.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

}  // namespace zep::tool
