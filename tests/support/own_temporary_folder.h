// A temporary folder of the test program's own on Windows. Under Wine every program of a prefix
// shares the user's Temp folder, and Wine takes TMP and TEMP from the prefix's registry rather than
// from the environment CTest sets; so a test that counts the files it leaves there would see the
// files of programs running beside it (ctest -j). CTest names a folder per program (ZEP_TEST_TEMP,
// relative to the build folder the tests run in); the main function creates it and points TMP and
// TEMP at it before any test runs, as TMPDIR does for the Linux programs. Elsewhere, or without
// ZEP_TEST_TEMP (a program run by hand), nothing changes.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zep::test {

// False, with a message, when ZEP_TEST_TEMP names a folder that cannot be made or used.
inline bool UseOwnTemporaryFolder() {
#ifdef _WIN32
    char asked[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("ZEP_TEST_TEMP", asked, sizeof asked);
    if (n == 0) return true;
    char folder[MAX_PATH] = {};
    const DWORD full =
        n < sizeof asked ? GetFullPathNameA(asked, sizeof folder, folder, nullptr) : 0;
    const bool made = full != 0 && full < sizeof folder &&
                      (CreateDirectoryA(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    if (made && SetEnvironmentVariableA("TMP", folder) && SetEnvironmentVariableA("TEMP", folder))
        return true;
    std::fprintf(stderr, "the test program's temporary folder (ZEP_TEST_TEMP=%s) cannot be used\n",
                 asked);
    return false;
#else
    return true;
#endif
}

}  // namespace zep::test
