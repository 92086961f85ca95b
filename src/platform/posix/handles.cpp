/*
 * Keeps one process-wide table of shared pointers in which a handle is the encoded index of its
 * slot. AddHandle fills the first empty slot, LookUpHandle returns a shared copy so that an object
 * in use outlives a concurrent RemoveHandle, and RemoveHandle empties the slot for reuse. One
 * mutex guards the table in all three. Win32ErrorFromErrno stands apart and only translates error
 * codes.
 */
#include "handles.h"

#include <mutex>
#include <vector>

namespace zep::platform {
namespace {

std::mutex tableLock;
std::vector<std::shared_ptr<KernelObject>>& Table() {
    static auto* table = new std::vector<std::shared_ptr<KernelObject>>;  // lives to process exit
    return *table;
}

// Handles are multiples of 4 from 4 upwards, as on Windows; 0 and -1 are never handed out.
std::size_t SlotOf(HANDLE handle) {
    // 4 gives slot 0 and 8 gives slot 1. 0, 6 or -1 gives SIZE_MAX, which fails the callers' check
    // against the table size.
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == 0 || value % 4 != 0) return SIZE_MAX;
    return value / 4 - 1;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(tableLock);
    auto& table = Table();
    std::size_t slot = 0;
    // The lowest empty slot wins, so the number of a removed handle is given out again by a later
    // call.
    while (slot < table.size() && table[slot])
        ++slot;
    // Slots stop at 2^24 - 1, so the largest handle is 2^26 and fits in 32 bits.
    if (slot >= (1u << 24)) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    if (slot == table.size()) table.emplace_back();
    table[slot] = std::move(object);
    return reinterpret_cast<HANDLE>((slot + 1) * 4);
}

std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle) {
    std::lock_guard lock(tableLock);
    auto& table = Table();
    std::size_t slot = SlotOf(handle);
    if (slot >= table.size() || !table[slot]) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return table[slot];
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> released;  // destroyed outside the lock
    // Locals are destroyed in reverse order, so this guard unlocks before released drops its
    // reference. A destructor that comes back to the table would otherwise deadlock.
    std::lock_guard lock(tableLock);
    auto& table = Table();
    std::size_t slot = SlotOf(handle);
    if (slot >= table.size() || !table[slot]) return false;
    released = std::move(table[slot]);
    return true;
}

DWORD Win32ErrorFromErrno(int e) {
    switch (e) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EBADF:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case ETXTBSY:
        case EBUSY:
            return ERROR_SHARING_VIOLATION;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ENOSYS:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        default:
            // An errno value not listed above still becomes an error, so a failure cannot read as
            // ERROR_SUCCESS.
            return ERROR_IO_DEVICE;
    }
}

}  // namespace zep::platform
