// FileHandle: owns a Win32 file handle and closes it when it goes.
#pragma once

#include <utility>

#include "platform/win32.h"

namespace zep {

// Move-only, so a handle is closed by one owner. Null and INVALID_HANDLE_VALUE both count as
// empty, because Win32 calls differ in which one they return on failure.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            // Closes the old handle first, which would otherwise leak; the self-check keeps a
            // self-move from closing its own.
            Reset();
            h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~FileHandle() { Reset(); }

    // Must not be given the handle already held, which would be closed and then stored.
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
        h_ = h;
    }
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace zep
