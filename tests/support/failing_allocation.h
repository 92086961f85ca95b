// For tests of exception barriers: the next allocation of the calling thread (operator new, in the
// program that links failing_allocation.cpp and in every static library linked into it) throws
// the exception chosen, which then runs through whatever code made the allocation.
#pragma once

namespace zep::test {

enum class AllocationFault {
    kBadAlloc,      // std::bad_alloc
    kStdException,  // std::runtime_error, a std::exception that is not an allocation failure
    kNotStd,        // NotAStdException, outside std::exception's hierarchy
};

// The exception of kNotStd.
struct NotAStdException {
    int code;
};

// Makes the thread's next operator new throw fault (once).
void FailNextAllocation(AllocationFault fault);

// Disarms the thread's fault; true when it was thrown since FailNextAllocation.
bool AllocationFaultThrown();

// The name of a fault, for test messages.
const char* AllocationFaultName(AllocationFault fault);

}  // namespace zep::test
