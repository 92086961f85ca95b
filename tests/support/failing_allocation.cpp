// Replaces the program's operator new and operator delete (over malloc and free, so a sanitizer sees
// matching pairs) with forms that throw the fault armed by FailNextAllocation once. The
// non-throwing forms never fail on purpose; the aligned forms stay the library's.
#include "failing_allocation.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace zep::test {
namespace {

// The state is kept per thread, so a fault armed by a test does not strike an allocation of
// another thread.
thread_local bool armed = false;
thread_local bool thrown = false;
thread_local AllocationFault armedFault = AllocationFault::kBadAlloc;

void* Allocate(std::size_t size) {
    if (armed) {
        // Disarmed before the throw, because building the exception, such as the text of
        // runtime_error, may itself allocate and would otherwise end up here again.
        armed = false;
        thrown = true;
        switch (armedFault) {
            case AllocationFault::kBadAlloc:
                throw std::bad_alloc();
            case AllocationFault::kStdException:
                throw std::runtime_error("allocation refused by the test");
            case AllocationFault::kNotStd:
                throw NotAStdException{42};
        }
    }
    // malloc(0) may return null, but operator new must not, so an empty request asks for one byte.
    if (void* block = std::malloc(size ? size : 1)) return block;
    // A real shortage of memory leaves thrown as it was, so it is not taken for the armed fault.
    throw std::bad_alloc();
}

}  // namespace

void FailNextAllocation(AllocationFault fault) {
    armedFault = fault;
    thrown = false;
    armed = true;
}

bool AllocationFaultThrown() {
    armed = false;
    // The answer stays the same until the next FailNextAllocation clears it.
    return thrown;
}

const char* AllocationFaultName(AllocationFault fault) {
    switch (fault) {
        case AllocationFault::kBadAlloc:
            return "std::bad_alloc";
        case AllocationFault::kStdException:
            return "std::runtime_error";
        case AllocationFault::kNotStd:
            return "an exception of no std type";
    }
    return "?";
}

}  // namespace zep::test

void* operator new(std::size_t size) {
    return zep::test::Allocate(size);
}
void* operator new[](std::size_t size) {
    return zep::test::Allocate(size);
}
// Goes around Allocate, so an armed fault stays armed for the next throwing new.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
// Called when a constructor throws after a non-throwing new.
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
// free needs no size, so the sized forms ignore it.
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
