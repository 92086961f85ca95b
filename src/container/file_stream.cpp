// The file layer over the platform's Win32 file calls.
#include "container/file_stream.h"

#include <algorithm>

namespace zep {

// Zero and codes negative as a signed value pass through unchanged, so 0 stays S_OK and a failure
// HRESULT is not wrapped twice. Others keep their low 16 bits under the Win32 facility:
// ERROR_DISK_FULL, 112, becomes 0x80070070.
HRESULT HResultFromSystemError(DWORD code) {
    if (static_cast<LONG>(code) <= 0) return static_cast<HRESULT>(code);
    return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

namespace {

HRESULT LastError() {
    const DWORD code = GetLastError();
    // A failure without an error code still has to read as a failure.
    return code == 0 ? E_FAIL : HResultFromSystemError(code);
}

}  // namespace

bool FileStream::Open(const char* name, FileMode mode) {
    Close();
    if (!name) return false;
    DWORD access = 0;
    DWORD disposition = OPEN_EXISTING;
    // Readers let anyone read and write (a file another program is writing stays readable);
    // a movie being created lets others only read it, so a second writer fails.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    switch (mode) {
        case FileMode::kRead:
            access = GENERIC_READ;
            break;
        case FileMode::kReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        case FileMode::kWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            share = FILE_SHARE_READ;
            break;
        case FileMode::kClosed:
            return false;
    }
    // A file this process reads is never opened for writing (by any of its names): writing a
    // movie over the movie it is made from would destroy both.
    if (mode != FileMode::kRead) {
        FileIdentity existing;
        if (IdentityOf(name, existing) && IsFileBeingRead(existing)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    HANDLE h = CreateFileA(name, access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_.Reset(h);
    mode_ = mode;
    if (mode == FileMode::kRead && IdentityOf(h, reading_)) {
        EnterFileBeingRead(reading_);
        entered_ = true;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart >= 0) {
        size_ = static_cast<std::uint64_t>(size.QuadPart);
    } else {
        size_ = 0;
    }
    position_ = 0;
    return true;
}

void FileStream::Close() {
    if (entered_) LeaveFileBeingRead(reading_);
    entered_ = false;
    handle_.Reset();
    mode_ = FileMode::kClosed;
    size_ = 0;
    position_ = 0;
}

// Reaching the end of the file is not an error here: the result is S_OK with a count below n,
// possibly 0.
HRESULT FileStream::Read(void* buffer, std::uint32_t n, std::uint32_t* count) {
    *count = 0;
    if (!handle_.Valid()) return HResultFromSystemError(ERROR_INVALID_HANDLE);
    DWORD got = 0;
    if (!ReadFile(handle_.Get(), buffer, n, &got, nullptr)) return LastError();
    *count = got;
    position_ += got;
    return S_OK;
}

HRESULT FileStream::ReadExact(void* buffer, std::uint32_t n) {
    std::uint32_t got = 0;
    HRESULT hr = Read(buffer, n, &got);
    if (FAILED(hr)) return hr;
    // A short read has already advanced the position by the bytes it got.
    return got == n ? S_OK : kEndOfFileResult;
}

std::uint32_t FileStream::ReadSwapped(void* buffer, std::uint32_t total, std::uint32_t itemSize) {
    std::uint32_t got = 0;
    if (FAILED(Read(buffer, total, &got))) return 0;
    if (itemSize >= 2) {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        // Only whole items are reversed: with 10 bytes read and itemSize 4, bytes 0-3 and 4-7 are
        // swapped and the last two keep file order.
        for (std::uint32_t i = 0; i + itemSize <= got; i += itemSize) {
            std::reverse(bytes + i, bytes + i + itemSize);
        }
    }
    return got;
}

HRESULT FileStream::Write(const void* buffer, std::uint32_t n) {
    if (!handle_.Valid()) return HResultFromSystemError(ERROR_INVALID_HANDLE);
    DWORD written = 0;
    if (!WriteFile(handle_.Get(), buffer, n, &written, nullptr)) return LastError();
    position_ += written;
    // Overwriting inside the file leaves its size alone: at size 100, writing 20 bytes at 40 moves
    // the position to 60 only.
    size_ = std::max(size_, position_);
    return written == n ? S_OK : HResultFromSystemError(ERROR_DISK_FULL);
}

// The file ends at the current position afterwards, whether that shortens or extends it, so
// callers seek first.
HRESULT FileStream::Truncate() {
    if (!handle_.Valid()) return HResultFromSystemError(ERROR_INVALID_HANDLE);
    if (!SetEndOfFile(handle_.Get())) return LastError();
    size_ = position_;
    return S_OK;
}

HRESULT FileStream::Seek(std::int64_t offset, DWORD origin) {
    if (!handle_.Valid()) return HResultFromSystemError(ERROR_INVALID_HANDLE);
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(handle_.Get(), distance, &now, origin)) return LastError();
    // The system's resulting offset is stored, which works for every origin; seeking past the end
    // leaves size_ unchanged.
    position_ = static_cast<std::uint64_t>(now.QuadPart);
    return S_OK;
}

}  // namespace zep
