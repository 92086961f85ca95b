// The server's entry points behind the exception barrier: the server's sources are built into this
// program, whose next allocation can be made to throw (an allocation failure, another
// std::exception, an exception of no std type) inside registration. DllRegisterServer and
// DllUnregisterServer then answer E_OUTOFMEMORY for the allocation failure and E_UNEXPECTED for the
// others, with nothing registered and no exception leaving them.
#include <gtest/gtest.h>

#include <string>

#include "failing_allocation.h"
#include "platform/win32.h"

ZEP_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer();
ZEP_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer();

namespace zep::test {
namespace {

TEST(ServerEntryPoints, AnExceptionBecomesTheirFailureResult) {
    struct EntryPoint {
        const char* name;
        HRESULT(STDAPICALLTYPE* call)();
    };
    const EntryPoint entryPoints[] = {{"DllRegisterServer", &DllRegisterServer},
                                      {"DllUnregisterServer", &DllUnregisterServer}};
    const struct {
        AllocationFault fault;
        HRESULT expected;
    } faults[] = {{AllocationFault::kBadAlloc, E_OUTOFMEMORY},
                  {AllocationFault::kStdException, E_UNEXPECTED},
                  {AllocationFault::kNotStd, E_UNEXPECTED}};
    for (const EntryPoint& entry : entryPoints) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(entry.name) + " with " + AllocationFaultName(f.fault));
            FailNextAllocation(f.fault);
            const HRESULT hr = entry.call();
            ASSERT_TRUE(AllocationFaultThrown()) << "the entry point made no allocation";
            EXPECT_EQ(hr, f.expected);
        }
    }
}

}  // namespace
}  // namespace zep::test
