// Time, string conversion, interlocked operations, critical sections, named mutexes and the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/heap_buffer.h"
#include "platform/win32.h"

namespace {

TEST(Time, SystemTimeIsUtcNow) {
    SYSTEMTIME st;
    GetSystemTime(&st);
    std::time_t now = std::time(nullptr);
    std::tm utc = *std::gmtime(&now);
    // The C library counts years from 1900 and months from 0, while SYSTEMTIME holds the full year
    // and months from 1. Both number the weekdays from Sunday as 0.
    EXPECT_EQ(st.wYear, utc.tm_year + 1900);
    EXPECT_EQ(st.wMonth, utc.tm_mon + 1);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMilliseconds, 999);
    EXPECT_EQ(st.wDayOfWeek, utc.tm_wday);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // The high half must be widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    ULONGLONG units = (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    // 100-ns units since 1601; the Unix epoch is 11644473600 s after it.
    LONGLONG seconds = static_cast<LONGLONG>(units / 10000000ull) - 11644473600ll;
    // The clocks are read at slightly different moments and cut to whole seconds, so a small
    // difference is allowed.
    EXPECT_LE(std::llabs(seconds - static_cast<LONGLONG>(now)), 2);
}

TEST(Strings, Utf8AndUtf16ConvertBothWays) {
    const char* utf8 =
        "Z\xC3\xBC"
        "rich \xF0\x9F\x8E\xAC";  // "Zürich 🎬"
    // A length of -1 means that the input is NUL-terminated and the terminator is converted too;
    // an output size of 0 only asks for the space needed.
    int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    EXPECT_EQ(needed, 10) << "8 BMP characters, a surrogate pair counts 2, plus the NUL";
    std::vector<WCHAR> wide(static_cast<std::size_t>(needed));
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), needed), needed);
    EXPECT_EQ(wide[1], 0xFC);
    // U+1F3AC lies beyond 16 bits. Less 0x10000 it is 0xF3AC, whose upper ten bits give 0xD800 +
    // 0x3C and lower ten 0xDC00 + 0x3AC. The seven characters before it fill indices 0 to 6.
    EXPECT_EQ(wide[7], 0xD83C);
    EXPECT_EQ(wide[8], 0xDFAC);
    EXPECT_EQ(wide[9], 0);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    // In UTF-8 the text has 12 bytes: one for Z, two for the u with umlaut, five up to the space
    // and four for the emoji. The terminator makes 13.
    EXPECT_EQ(bytes, static_cast<int>(std::strlen(utf8)) + 1);
    std::string back(static_cast<std::size_t>(bytes), '\0');
    ASSERT_EQ(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, back.data(), bytes, nullptr, nullptr),
        bytes);
    EXPECT_STREQ(back.c_str(), utf8);
    // A buffer one short fails with "insufficient buffer".
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), needed - 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Explicit lengths exclude the terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide.data(), needed), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide.data(), needed), 0)
        << "length 0 is an error";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Strings, InvalidInputIsRefusedWhenAsked) {
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape. The byte 0xFF cannot occur in valid UTF-8.
    const char bad[] =
        "a\xFF"
        "b";
    WCHAR wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // Without the strict flag the same input converts, and the bad byte becomes one replacement
    // character, so the result still has three units.
    int n = MultiByteToWideChar(CP_UTF8, 0, bad, 3, wide, 8);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(wide[1], 0xFFFD) << "replaced, not dropped";
}

TEST(Interlocked, ReturnValuesAndAtomicity) {
    // The value runs 5, 6, 5, 9, 12 and finally 100. Increment and decrement return the new value,
    // while the exchange functions return the one they found.
    LONG volatile v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    // The arguments are target, new value and comparand: 12 is not 1, so nothing is stored. A
    // caller detects success by comparing the result with the comparand.
    EXPECT_EQ(InterlockedCompareExchange(&v, 100, 1), 12) << "no exchange, returns the value";
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 100, 12), 12);
    EXPECT_EQ(v, 100);
    // Four threads add 20000 each; a single lost update would leave the total below 80000.
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                InterlockedIncrement(&counter);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // This is a second entry by the same thread, so the section becomes free only after the two
    // leaves further down.
    EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "the owner may enter again";
    std::atomic<int> otherGot{-1};
    // The attempt must come from another thread, because the owner would simply be let in again.
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs) ? 1 : 0; }).join();
    EXPECT_EQ(otherGot, 0);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs) ? 1 : 0;
        // Only the thread that entered may leave, so the section is released here before the
        // thread ends.
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(otherGot, 1);
    DeleteCriticalSection(&cs);
}

TEST(NamedMutex, OneNameOneMutex) {
    const char* name = "ZepPlatformTestMutex";
    HANDLE first = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Opening an existing name succeeds and returns a valid handle; only the last error tells that
    // the mutex was not newly created.
    HANDLE second = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    ASSERT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
    // Ownership belongs to the thread and the mutex, not to the handle, so waiting through the
    // second handle raises the count to two.
    ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "recursive for the owner";
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    std::thread([&] {
        // The short timeout lets the test go on while the main thread holds the mutex. The release
        // attempt must fail because this thread does not own it.
        otherWait = WaitForSingleObject(second, 50);
        otherRelease = ReleaseMutex(first);
    }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT) << "the second handle names the same, owned mutex";
    EXPECT_FALSE(otherRelease);
    // Either handle can undo either wait. Two releases balance the two waits, and a third is
    // refused.
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_FALSE(ReleaseMutex(first)) << "released as often as taken";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    std::thread([&] {
        otherWait = WaitForSingleObject(second, 1000);
        // Released before the thread ends, since a mutex still owned by a finished thread would be
        // reported as abandoned to the next waiter.
        ReleaseMutex(second);
    }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    // The name lives only as long as an open handle refers to it, so after both are closed the
    // same name creates a new mutex and reports no earlier one.
    HANDLE fresh = CreateMutexA(nullptr, FALSE, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS))
        << "gone once every handle is closed";
    CloseHandle(fresh);
}

TEST(Process, IdentifierIsTheSameOnEveryThread) {
    DWORD id = GetCurrentProcessId();
    EXPECT_NE(id, 0u);
    // Starts at 0, which the check above rules out as the real identifier, so the comparison
    // cannot pass unless the thread stored its result.
    DWORD other = 0;
    std::thread([&] { other = GetCurrentProcessId(); }).join();
    EXPECT_EQ(other, id);
}

TEST(Heap, ZeroedAllocationAndGrowth) {
    zep::HeapBuffer b(1000, true);
    ASSERT_TRUE(b);
    for (std::size_t i = 0; i < b.Size(); ++i)
        ASSERT_EQ(b.Get()[i], 0);
    // A non-zero pattern tells kept bytes from newly added ones after the block grows.
    std::memset(b.Get(), 7, 1000);
    // Detach gives up ownership first, since the reallocation may move the block and leave the old
    // address invalid. The zeroing flag applies only to the added bytes: 999 keeps its 7, while
    // 1000 to 4999 are cleared.
    BYTE* grown =
        static_cast<BYTE*>(HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, b.Detach(), 5000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[999], 7);
    EXPECT_EQ(grown[1000], 0);
    EXPECT_EQ(grown[4999], 0);
    // The buffer object no longer owns the memory, so it is freed by hand.
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, grown));
}

}  // namespace
