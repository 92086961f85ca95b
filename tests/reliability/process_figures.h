// What the reading soak watches in its own process, on either system: resident memory and the open
// handles (file descriptors on Linux, the process's kernel handles on Windows). The build picks one
// implementation: process_figures_linux.cpp or process_figures_windows.cpp.
#pragma once

#include <filesystem>

namespace zep::test {

// The process's resident memory (the working set on Windows) in KiB; -1 when it cannot be read.
long ResidentKiB();
// The process's open handles; -1 when they cannot be counted.
long OpenHandles();
// What OpenHandles counts, for a column heading: "fds" or "handles".
const char* HandlesName();

// The entries of a folder (0 when it cannot be read).
inline long CountEntries(const std::filesystem::path& folder) {
    std::error_code error;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++n;
    return n;
}

}  // namespace zep::test
