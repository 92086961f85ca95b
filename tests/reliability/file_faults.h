// A file layer that fails on purpose, for test programs only: its CreateFileA/W, ReadFile,
// WriteFile, SetEndOfFile, FlushFileBuffers and CloseHandle stand in front of the platform layer's
// (the program's own definitions come first; the platform layer's file calls have C linkage) and
// pass every call through, except that while a FileFaults lives, the calls on files whose path
// begins with its prefix fail as it says from the at-th call on: a read or write that fails with a
// system error, a short read, a write that stores part of its bytes and then finds the disk full,
// or a file cut shorter under the reader (its bytes come back when the fault ends). Nothing of it
// is in a shipped module. Linux only.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace zep::test {

enum class FaultOn { kReads, kWrites };

enum class FaultKind {
    kError,  // the call fails with error, moving no bytes
    kShort,  // a read delivers half of what it asked for; the first faulty write stores half,
             // then fails with ERROR_DISK_FULL, and the writes after it store nothing
    kCut,    // reads only: the file loses what lies beyond keep bytes after the read's position
};

struct FaultPlan {
    static constexpr long kUntilEnd = LONG_MAX;

    std::string prefix;  // the files watched: their path begins with it
    FaultOn on = FaultOn::kReads;
    FaultKind kind = FaultKind::kError;
    long at = 1;               // the first faulty call: the at-th watched read (or write) from now
    long lasting = kUntilEnd;  // how many calls it lasts (a cut lasts until the fault ends)
    DWORD error = ERROR_IO_DEVICE;  // kError's system error; also SetEndOfFile's and
                                    // FlushFileBuffers' while a write fault lasts
    std::uint64_t keep = 0;         // kCut: bytes left after the position of the read it hits
};

// One fault at a time; arming a second while one lives is an error of the test.
class FileFaults {
  public:
    explicit FileFaults(FaultPlan plan);
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;
    ~FileFaults() { End(); }

    // Ends the fault: later calls pass through, and a cut file has its bytes back.
    void End();

    // Watched reads (or writes) since the fault was armed, and how many of them failed.
    static long Calls();
    static long Fired();
    // The watched calls since the fault was armed, in order: the file's path and the position
    // the call read or wrote at, and whether it failed.
    struct Watched {
        std::string path;
        std::uint64_t at = 0;
        bool failed = false;
    };
    static std::vector<Watched> History();
    // Whether the program's file calls come through this layer (a file was opened through it).
    static bool Reached();
};

}  // namespace zep::test
