// The main function of test programs that use COM: the main thread is a single-threaded apartment.
#include <gtest/gtest.h>

#include "own_temporary_folder.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!zep::test::UseOwnTemporaryFolder()) return 2;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return 2;
    int rc = RUN_ALL_TESTS();
    CoUninitialize();
    return rc;
}
