// Files over POSIX descriptors, with the errors Windows reports for the same conditions. Sharing
// is enforced between writers, as Windows does it, with advisory locks (which other processes of
// ours see too): an open for writing that does not share writing holds the file exclusively, one
// that shares writing holds it shared, and an open that the other's lock excludes fails with a
// sharing violation before it changes the file (a file to be truncated is truncated only once the
// lock is held). Readers take no lock, so a file being written stays readable, as it does on
// Windows when the writer shares reading.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "handles.h"
#include "platform/win32.h"

namespace zep::platform {
namespace {

// Carries out the Win32 file calls on POSIX descriptors, each wrapped in a kernel object that is
// reached through a handle. Opening maps access and disposition to open flags and registers the
// object; reading, writing, seeking and sizing look it up again and fail if the handle does not
// give a file object. Failures return the Win32 failure value, with errno translated into the
// thread's last error where a system call was the cause. The W calls convert the name to UTF-8 and
// go through the A calls, and the older 32-bit size and seek calls go through their Ex forms.
struct FileObject final : KernelObject {
    explicit FileObject(int fd) : fd(fd) {}
    // The object owns the descriptor, so no other code here closes it once the object exists.
    ~FileObject() override { ::close(fd); }
    int fd;
};

// "a.txt" gives ".", "/a.txt" gives "/" and "/tmp/a.txt" gives "/tmp".
std::string ParentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT is "file not found" when the folder exists and "path not found" when it does not.
DWORD OpenError(int e, const std::string& path) {
    // With "/tmp/a/b" missing, the answer depends on "/tmp/a": if that folder is missing too it is
    // the path that was not found, otherwise the general translation applies.
    if (e == ENOENT && !IsDirectory(ParentOf(path))) return ERROR_PATH_NOT_FOUND;
    return Win32ErrorFromErrno(e);
}

}  // namespace
}  // namespace zep::platform

using namespace zep::platform;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD flags, HANDLE /*templateFile*/) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = name;
    bool read = access & GENERIC_READ;
    bool write = access & GENERIC_WRITE;
    int oflags = O_CLOEXEC | ((read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    bool existed = ::access(path.c_str(), F_OK) == 0;
    bool truncate = false;
    switch (disposition) {
        case CREATE_NEW:
            oflags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            oflags |= O_CREAT;
            truncate = true;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            oflags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!write) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            truncate = true;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    // A folder is not a file: Windows refuses it with access denied.
    if (IsDirectory(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path.c_str(), oflags, 0666);
    if (fd < 0) {
        SetLastError(OpenError(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    if (write) {
        const int lock = (share & FILE_SHARE_WRITE) ? LOCK_SH : LOCK_EX;
        int locked;
        do {
            locked = ::flock(fd, lock | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int e = errno;
            ::close(fd);
            SetLastError(e == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(e));
            return INVALID_HANDLE_VALUE;
        }
        if (truncate && ::ftruncate(fd, 0) != 0) {
            const int e = errno;
            ::close(fd);
            SetLastError(Win32ErrorFromErrno(e));
            return INVALID_HANDLE_VALUE;
        }
    }
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (flags & FILE_FLAG_RANDOM_ACCESS) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    HANDLE handle = AddHandle(std::make_shared<FileObject>(fd));
    if (!handle) return INVALID_HANDLE_VALUE;
    // Opening an existing file with a creating disposition succeeds and says so.
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS))
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (!name)
        return CreateFileA(nullptr, access, share, security, disposition, flags, templateFile);
    // The first call only measures. A length of -1 includes the terminating NUL, so "é.x" needs 5
    // bytes: two for the accented letter, two for the rest and one for the NUL. The string then
    // carries that NUL inside its size, which is harmless as only c_str() is used.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return INVALID_HANDLE_VALUE;
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow.data(), bytes, nullptr, nullptr);
    return CreateFileA(narrow.c_str(), access, share, security, disposition, flags, templateFile);
}

// Loops because read may deliver less than asked. With 100 bytes wanted and 60 left in the file,
// the first pass gets 60, the second gets 0 and the call succeeds with a count of 60. Callers
// detect the end by the short count, not by a failure.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED /*overlapped*/) {
    if (read) *read = 0;
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    if (!buffer && toRead) {
        SetLastError(ERROR_INVALID_PARAMETER);  // Windows reports the bad buffer as no access
        return FALSE;
    }
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = ::read(object->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes moved before the error are still reported, and the file position has advanced
            // past them.
            if (read) *read = done;
            return FailFromErrno();
        }
        if (n == 0) break;  // end of file: success with a short count, as on Windows
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

// Mirrors ReadFile: short writes are continued, an interrupted call is retried, and on an error
// the count tells how much was already written.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED /*overlapped*/) {
    if (written) *written = 0;
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    if (!buffer && toWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(object->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return FailFromErrno();
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

// Works out the absolute target first, so a bad move is rejected with the position unchanged. In a
// file of 100 bytes, -30 from FILE_END gives 70, while -101 gives -1 and ERROR_NEGATIVE_SEEK. A
// target past the end is allowed and does not by itself grow the file.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                      DWORD method) {
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    off_t base;
    switch (method) {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            base = ::lseek(object->fd, 0, SEEK_CUR);
            break;
        case FILE_END: {
            struct stat st;
            if (::fstat(object->fd, &st) != 0) return FailFromErrno();
            base = st.st_size;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // Catches a failed lseek in the FILE_CURRENT case, with errno still as that call left it.
    if (base < 0) return FailFromErrno();
    LONGLONG target;
    if (__builtin_add_overflow(static_cast<LONGLONG>(base), distance.QuadPart, &target) ||
        target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    if (::lseek(object->fd, static_cast<off_t>(target), SEEK_SET) < 0) return FailFromErrno();
    if (newPosition) newPosition->QuadPart = target;
    return TRUE;
}

// With a high part the two halves form one signed 64-bit distance, and the low half must not be
// sign-extended: high 0 and low -1 mean 4294967295. Without a high part, -1 means one byte back.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    LARGE_INTEGER move;
    if (distanceHigh)
        move.QuadPart = static_cast<LONGLONG>(
            (static_cast<ULONGLONG>(static_cast<ULONG>(*distanceHigh)) << 32) |
            static_cast<ULONG>(distance));
    else
        move.QuadPart = distance;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, move, &position, method)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) *distanceHigh = position.HighPart;
    // A valid low half can equal INVALID_SET_FILE_POINTER, so callers tell the two apart by the
    // last error, which must be cleared on success.
    SetLastError(ERROR_SUCCESS);
    return position.LowPart;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    struct stat st;
    if (::fstat(object->fd, &st) != 0) return FailFromErrno();
    if (size) size->QuadPart = st.st_size;
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    if (!information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::fstat(object->fd, &st) != 0) return FailFromErrno();
    // Times in 100-nanosecond steps since 1601, as Windows counts them.
    auto fileTime = [](const timespec& t) {
        constexpr std::uint64_t kSeconds1601To1970 = 11644473600ull;
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(t.tv_sec) + kSeconds1601To1970) * 10000000ull +
            static_cast<std::uint64_t>(t.tv_nsec) / 100;
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    };
    const auto dev = static_cast<std::uint64_t>(st.st_dev);
    const auto ino = static_cast<std::uint64_t>(st.st_ino);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    *information = BY_HANDLE_FILE_INFORMATION{};
    information->dwFileAttributes =
        S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    information->ftCreationTime = fileTime(st.st_ctim);
    information->ftLastAccessTime = fileTime(st.st_atim);
    information->ftLastWriteTime = fileTime(st.st_mtim);
    information->dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(ino >> 32);
    information->nFileIndexLow = static_cast<DWORD>(ino);
    return TRUE;
}

// The same rule as in SetFilePointer: a low half of 0xFFFFFFFF is a failure only if the last error
// says so.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.HighPart);
    SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}

// Cuts or extends the file at the current position. For a file of 100 bytes, position 40 leaves 40
// bytes and position 150 makes it 150, with the added bytes reading as zero.
BOOL SetEndOfFile(HANDLE file) {
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    off_t at = ::lseek(object->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(object->fd, at) != 0) return FailFromErrno();
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    // fsync gives EINVAL for descriptors that cannot be synchronised, such as pipes; that counts
    // as success.
    if (::fsync(object->fd) != 0 && errno != EINVAL) return FailFromErrno();
    return TRUE;
}

// Does not ask for a file object, so it is not limited to files. A file's descriptor is closed by
// the destructor of its object, not here.
BOOL CloseHandle(HANDLE object) {
    if (!RemoveHandle(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path = name;
    // Tested first so that a folder gives access denied whatever errno unlink would choose for it.
    if (IsDirectory(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(name) != 0) {
        SetLastError(OpenError(errno, path));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
    if (!name) return DeleteFileA(nullptr);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return FALSE;
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow.data(), bytes, nullptr, nullptr);
    return DeleteFileA(narrow.c_str());
}

DWORD GetFileAttributesA(LPCSTR name) {
    struct stat st;
    if (!name || ::stat(name, &st) != 0) {
        SetLastError(name ? OpenError(errno, name) : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // Looks for a write bit of owner, group or others: mode 0444 is read-only and 0644 is normal.
    // It does not tell whether this process may write.
    return (st.st_mode & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// The two results count differently. For "/tmp/" a buffer of 6 is filled and 5 is returned,
// without the NUL; a buffer of 5 is left untouched and 6 is returned, the size needed. A result
// larger than the buffer therefore means nothing was written.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    if (path.size() + 1 > bufferLength) return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// A nonzero unique only composes the name and creates nothing. With 0 the function searches for a
// free name and leaves an empty file behind to reserve it, which the caller has to delete.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!path || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = path;
    if (!base.empty() && base.back() != '/') base += '/';
    // At most three characters of the prefix are used, and strnlen reads no further than that.
    if (prefix) base.append(prefix, strnlen(prefix, 3));
    auto nameFor = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X.tmp", number & 0xFFFF);
        return base + hex;
    };
    // Nine is the longest ending, "FFFF.tmp", plus the NUL, so the result fits a caller's buffer
    // of MAX_PATH.
    if (base.size() + 9 > MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    if (unique != 0) {
        std::string name = nameFor(unique);
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique & 0xFFFF;
    }
    // Start from the clock and take the first name that can be created new (O_EXCL), so two callers
    // never get the same file.
    UINT start = (GetTickCount() ^ static_cast<UINT>(::getpid() << 4)) & 0xFFFF;
    for (UINT i = 0; i < 0x10000; ++i) {
        // Zero would read as failure to the caller, so 1 takes its place: from a start of 0xFFFF
        // the numbers tried are 0xFFFF, 1, 1, 2.
        UINT number = ((start + i) & 0xFFFF) ? (start + i) & 0xFFFF : 1;
        std::string name = nameFor(number);
        int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        // Only a taken name is worth another number; a missing folder or denied access would fail
        // for the rest as well.
        if (errno != EEXIST) {
            SetLastError(OpenError(errno, name));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
