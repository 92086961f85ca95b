/*
 * Decides for each write or ftruncate whether it reaches the C library. Both wrappers ask
 * MayWrite, which matches the descriptor's path against the armed prefix and charges the budget.
 * ReadOnlyAfter sets and clears that state, which is global, so only one instance may live at a
 * time.
 */
#include "read_only_shim.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

// Declared here rather than from <unistd.h>, whose declarations carry attributes of their own.
extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) noexcept;

namespace zep::test {
namespace {

std::mutex guard;
std::string armedPrefix;
std::uint64_t budgetLeft = 0;
int failWith = 0;
bool readOnly = false;
std::atomic<bool> armed{false};
std::atomic<bool> refused{false};
std::atomic<bool> called{false};

bool Watched(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    // readlink adds no terminator; the byte held back from its size leaves room for this one.
    path[n] = 0;
    return std::strncmp(path, armedPrefix.c_str(), armedPrefix.size()) == 0;
}

// True when an operation adding bytes to fd may go ahead; sets errno when it may not.
bool MayWrite(int fd, std::uint64_t bytes) {
    if (!armed) return true;
    std::lock_guard<std::mutex> lock(guard);
    if (!Watched(fd)) return true;
    called = true;
    // A write is refused whole, never cut short. With a budget of 100, a write of 60 passes and
    // one of 50 fails; readOnly then also refuses one of 10, though 40 remain.
    if (!readOnly && bytes <= budgetLeft) {
        budgetLeft -= bytes;
        return true;
    }
    readOnly = true;
    refused = true;
    errno = failWith;
    return false;
}

template <typename F>
F Next(const char* name) {
    // RTLD_NEXT looks past this definition; the plain name could find the wrapper again and
    // recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

ReadOnlyAfter::ReadOnlyAfter(std::string prefix, std::uint64_t budget, int error) {
    std::lock_guard<std::mutex> lock(guard);
    armedPrefix = std::move(prefix);
    budgetLeft = budget;
    failWith = error;
    readOnly = false;
    refused = false;
    called = false;
    armed = true;
}

ReadOnlyAfter::~ReadOnlyAfter() {
    armed = false;
}

bool ReadOnlyAfter::Refused() {
    return refused;
}

bool ReadOnlyAfter::Active() {
    return called;
}

}  // namespace zep::test

extern "C" ssize_t write(int fd, const void* buffer, size_t n) {
    static const auto next = zep::test::Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (!zep::test::MayWrite(fd, n)) return -1;
    return next(fd, buffer, n);
}

extern "C" int ftruncate(int fd, off_t length) noexcept {
    static const auto next = zep::test::Next<int (*)(int, off_t)>("ftruncate");
    // Zero bytes always fit the budget, so truncation fails only once a write has been refused.
    if (!zep::test::MayWrite(fd, 0)) return -1;
    return next(fd, length);
}
