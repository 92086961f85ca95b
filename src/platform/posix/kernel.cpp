// Last error, process heap, time, interlocked operations and critical sections.
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/win32.h"

namespace {
// One copy per thread, so a failure on one thread cannot overwrite the code another is about to
// read.
thread_local DWORD lastError = 0;
int processHeap;  // its address is the process heap's handle
}  // namespace

DWORD GetLastError() {
    return lastError;
}
void SetLastError(DWORD error) {
    lastError = error;
}

HANDLE GetProcessHeap() {
    return &processHeap;
}

LPVOID HeapAlloc(HANDLE /*heap*/, DWORD flags, SIZE_T bytes) {
    // Zero bytes are rounded up to one, because malloc(0) and calloc(0) may return null, which
    // would look like running out of memory.
    void* p = (flags & HEAP_ZERO_MEMORY) ? std::calloc(bytes ? bytes : 1, 1)
                                         : std::malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

LPVOID HeapReAlloc(HANDLE /*heap*/, DWORD flags, LPVOID memory, SIZE_T bytes) {
    if (!memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Has to be read before realloc, which may free the old block.
    std::size_t old = malloc_usable_size(memory);
    void* p = std::realloc(memory, bytes ? bytes : 1);
    if (!p) {
        // When realloc fails the old block is untouched and still belongs to the caller.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & HEAP_ZERO_MEMORY) && bytes > old)
        std::memset(static_cast<char*>(p) + old, 0, bytes - old);
    return p;
}

BOOL HeapFree(HANDLE /*heap*/, DWORD /*flags*/, LPVOID memory) {
    // free ignores null, so freeing null also reports TRUE.
    std::free(memory);
    return TRUE;
}

void GetSystemTime(LPSYSTEMTIME time) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts;
    gmtime_r(&now.tv_sec, &parts);
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1: 124 and 0 become 2024 and 1.
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    // The division truncates, so 999999999 ns gives 999 and the field never reaches 1000.
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
    // 100-nanosecond units since 1601-01-01; the Unix epoch is 11644473600 s later.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds are moved to the 1601 epoch before scaling. The Unix epoch itself gives
    // 116444736000000000 units, and each further 100 ns adds one.
    ULONGLONG units = (static_cast<ULONGLONG>(now.tv_sec) + 11644473600ull) * 10000000ull +
                      static_cast<ULONGLONG>(now.tv_nsec) / 100;
    time->dwLowDateTime = static_cast<DWORD>(units);
    time->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

DWORD GetTickCount() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The monotonic clock is unaffected by changes to the wall clock. The cast wraps after 2^32
    // ms, about 49.7 days, so compare ticks by unsigned subtraction.
    return static_cast<DWORD>(static_cast<ULONGLONG>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}

LONG InterlockedIncrement(LONG volatile* target) {
    // Returns the new value, as InterlockedDecrement does, whereas InterlockedExchangeAdd returns
    // the old one: adding 3 to 5 returns 5 and leaves 8.
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* target) {
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it. The false argument asks for the strong form, which does not fail
    // spuriously.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;  // the initial value, whether or not the exchange happened
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    // Recursive because a thread may enter a critical section it already holds, and must then
    // leave it as many times. The section owns this heap mutex until DeleteCriticalSection, so the
    // other calls are valid only between the two.
    section->impl = new std::recursive_mutex;
}
void EnterCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}
void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}
