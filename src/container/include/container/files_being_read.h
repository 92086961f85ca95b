// The files this process is reading: every FileStream open for reading enters its file here
// (by identity: volume and file index, so any path, symbolic or hard link names the same entry)
// and leaves on closing. A FileStream opens a file for writing only when no stream reads it, so a
// movie is never written over the movie it is made from. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace zep {

struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file an open handle holds; false when the system cannot tell.
bool IdentityOf(HANDLE file, FileIdentity& identity);
// The identity of the file at name, which is opened for that without read or write access;
// false when there is no such file or it cannot be opened.
bool IdentityOf(const char* name, FileIdentity& identity);

// Counted entries: a file read by two streams stays entered until both have closed.
void EnterFileBeingRead(const FileIdentity& identity);
void LeaveFileBeingRead(const FileIdentity& identity);
bool IsFileBeingRead(const FileIdentity& identity);

}  // namespace zep
