// A file system that turns read-only under a writer: the test program's own write and ftruncate
// stand in front of the C library's (every library of the process, the platform layer's file
// calls among them, reaches them first, as with LD_PRELOAD). While a ReadOnlyAfter lives, files
// whose path begins with its prefix take budget more bytes, after which every write and truncation
// of them fails with the error asked for (EROFS, as after a file system remounted read-only on an
// error, or EACCES, as on a share whose rights were taken away), writing nothing. Linux only.
#pragma once

#include <cstdint>
#include <string>

namespace zep::test {

class ReadOnlyAfter {
  public:
    ReadOnlyAfter(std::string prefix, std::uint64_t budget, int error);
    ReadOnlyAfter(const ReadOnlyAfter&) = delete;
    ReadOnlyAfter& operator=(const ReadOnlyAfter&) = delete;
    ~ReadOnlyAfter();

    // Whether a write was refused.
    static bool Refused();
    // Whether a watched file's write or truncation came through the shim since it was armed (false
    // after writing to one: the shim no longer stands in front of the C library's, a broken shim).
    static bool Active();
};

}  // namespace zep::test
