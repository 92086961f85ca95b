// The soak's process figures from /proc.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "process_figures.h"

namespace zep::test {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // atol skips the padding after the six-character label and stops at the unit: "VmRSS:
        // 5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

long OpenHandles() {
    std::error_code error;
    long n = 0;
    // The listing holds a descriptor of its own, which is counted too; being constant, it does not
    // disturb a comparison between calls.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++n;
    return error ? -1 : n;
}

const char* HandlesName() {
    return "fds";
}

}  // namespace zep::test
