// FileStream: the file layer under every container reader. It owns one operating-system file
// handle, remembers the file size taken when the file was opened and the position the readers
// track, and turns every system failure into an HRESULT (0x80070000 | (error & 0xFFFF)). Not
// thread-safe; one stream belongs to one movie.
#pragma once

#include <cstdint>

#include "container/files_being_read.h"
#include "platform/file_handle.h"
#include "platform/win32.h"

namespace zep {

enum class FileMode : std::uint32_t {
    kClosed = 0,
    kRead = 1,       // an existing file, read access
    kReadWrite = 2,  // an existing file, read and write access
    kWrite = 3,      // a file created or truncated for writing
};

// 0x80070026: fewer bytes than asked for were available.
inline constexpr HRESULT kEndOfFileResult = static_cast<HRESULT>(0x80070026);

// The HRESULT of a system error code: 0x80070000 | (code & 0xFFFF); a code of 0 or less passes
// through.
HRESULT HResultFromSystemError(DWORD code);

class FileStream {
  public:
    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream() { Close(); }

    // Opens name in the given mode with the sequential-scan hint, closing a previously open file
    // first. Reading shares reading and writing; kWrite shares only reading, so a second writer of
    // the file fails with a sharing violation; kWrite and kReadWrite also fail so (changing
    // nothing) when a stream of this process reads the file by any name (files_being_read.h).
    // The size is taken after opening; when it cannot be, size and position are 0 and the open
    // still succeeds. Returns false when the file cannot be opened (GetLastError tells why).
    bool Open(const char* name, FileMode mode);
    void Close();

    // Reads exactly n bytes: S_OK, kEndOfFileResult when fewer were available, or the system error.
    HRESULT ReadExact(void* buffer, std::uint32_t n);
    // Reads up to n bytes and stores how many arrived in count.
    HRESULT Read(void* buffer, std::uint32_t n, std::uint32_t* count);
    // Reads up to total bytes; when itemSize is 2 or more, reverses the bytes of each whole item
    // (big-endian samples to host order). Returns the bytes read.
    std::uint32_t ReadSwapped(void* buffer, std::uint32_t total, std::uint32_t itemSize);
    // Writes n bytes: S_OK or the system error (a short write is reported as disk full).
    HRESULT Write(const void* buffer, std::uint32_t n);

    // Ends the file at the current position: S_OK or the system error.
    HRESULT Truncate();

    // Moves the position; origin is FILE_BEGIN, FILE_CURRENT or FILE_END.
    HRESULT Seek(std::int64_t offset, DWORD origin = FILE_BEGIN);
    std::uint64_t Tell() const { return position_; }
    std::uint64_t Size() const { return size_; }
    FileMode Mode() const { return mode_; }
    bool IsOpen() const { return handle_.Valid(); }

  private:
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    FileHandle handle_;
    FileMode mode_ = FileMode::kClosed;
    FileIdentity reading_;  // entered in the files being read while open for reading
    bool entered_ = false;
};

}  // namespace zep
