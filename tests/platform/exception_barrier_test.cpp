// The exception barrier: a body's result passes unchanged; an allocation failure, another
// std::exception and an exception of no std type each reach the hook as what they are, with the
// exception still inspectable there, and never leave the barrier.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/exception_barrier.h"

namespace zep {
namespace {

// Runs bodies that return or throw through ExceptionBarrier and checks what comes out: the body's
// own result, or the answer of the hook that was called with an Escaped kind. A table of raising
// functions drives the test of how exceptions are sorted, while the other tests cover a body that
// returns, a hook that inspects the exception through CaughtAs, and hooks built by FailWith. The
// struct declared here derives from nothing, so it stands for exceptions outside the std
// hierarchy, and its HRESULT lets a hook hand back a value carried by the exception.
struct OwnFailure {
    HRESULT hr;
};

struct Case {
    const char* name;
    void (*raise)();
    Escaped what;
};

// std::bad_array_new_length derives from std::bad_alloc, so it counts as out of memory too.
// std::length_error concerns a size but is no allocation failure, so it belongs with kOther.
const Case kCases[] = {
    {"std::bad_alloc", [] { throw std::bad_alloc(); }, Escaped::kOutOfMemory},
    {"std::bad_array_new_length", [] { throw std::bad_array_new_length(); }, Escaped::kOutOfMemory},
    {"std::runtime_error", [] { throw std::runtime_error("no"); }, Escaped::kOther},
    {"std::length_error", [] { throw std::length_error("long"); }, Escaped::kOther},
    {"int", [] { throw 7; }, Escaped::kOther},
    {"a struct of its own", [] { throw OwnFailure{E_ACCESSDENIED}; }, Escaped::kOther},
};

TEST(ExceptionBarrier, ResultOfABodyThatReturnsPassesUnchanged) {
    int hookCalls = 0;
    auto hook = [&](Escaped) {
        ++hookCalls;
        return E_FAIL;
    };
    // Neither a success code other than S_OK nor a failure code that the body returns may be
    // mistaken for an escaped exception, so the hook count must stay 0.
    EXPECT_EQ(ExceptionBarrier([] { return S_FALSE; }, hook), S_FALSE);
    EXPECT_EQ(ExceptionBarrier([] { return HRESULT(0x80040305); }, hook), HRESULT(0x80040305));
    EXPECT_EQ(hookCalls, 0);
}

TEST(ExceptionBarrier, EachExceptionReachesTheHookAsWhatItIs) {
    for (const Case& c : kCases) {
        int hookCalls = 0;
        Escaped seen{};
        const HRESULT hr = ExceptionBarrier(
            [&]() -> HRESULT {
                c.raise();
                return S_OK;
            },
            [&](Escaped what) {
                ++hookCalls;
                seen = what;
                return what == Escaped::kOutOfMemory ? E_OUTOFMEMORY : E_UNEXPECTED;
            });
        EXPECT_EQ(hookCalls, 1) << c.name;
        EXPECT_EQ(seen, c.what) << c.name;
        EXPECT_EQ(hr, c.what == Escaped::kOutOfMemory ? E_OUTOFMEMORY : E_UNEXPECTED) << c.name;
    }
}

TEST(ExceptionBarrier, TheHookSeesTheExceptionItself) {
    const HRESULT own = ExceptionBarrier([]() -> HRESULT { throw OwnFailure{E_ACCESSDENIED}; },
                                         [](Escaped) {
                                             // CaughtAs takes no argument: it looks at the
                                             // exception being handled, so it has to be called
                                             // while the hook runs. It gives null when the type
                                             // does not match.
                                             const OwnFailure* failure = CaughtAs<OwnFailure>();
                                             return failure ? failure->hr : E_UNEXPECTED;
                                         });
    EXPECT_EQ(own, E_ACCESSDENIED);

    std::string message;
    // Starts as true so that the check below fails if the hook never runs.
    bool ownSeen = true;
    ExceptionBarrier([]() { throw std::runtime_error("disk on fire"); },
                     [&](Escaped) {
                         ownSeen = CaughtAs<OwnFailure>() != nullptr;
                         // Asking for the base class finds the derived std::runtime_error. The
                         // text is copied because the exception may be gone once the hook returns.
                         if (const auto* e = CaughtAs<std::exception>()) message = e->what();
                     });
    EXPECT_FALSE(ownSeen);
    EXPECT_EQ(message, "disk on fire");
}

// The result shapes of the boundaries: HRESULTs, the services' codes, pointers, sizes and none.
TEST(ExceptionBarrier, FailWithAnswersPerKind) {
    // The first value answers kOutOfMemory and the second kOther: std::bad_alloc gives -108, a
    // thrown int gives -8960.
    auto outOfMemoryOrOther = FailWith<std::int32_t>(-108, -8960);
    EXPECT_EQ(
        ExceptionBarrier([]() -> std::int32_t { throw std::bad_alloc(); }, outOfMemoryOrOther),
        -108);
    EXPECT_EQ(ExceptionBarrier([]() -> std::int32_t { throw 1; }, outOfMemoryOrOther), -8960);
    EXPECT_EQ(ExceptionBarrier([]() -> std::int32_t { return 5; }, outOfMemoryOrOther), 5);

    int value = 0;
    EXPECT_EQ(ExceptionBarrier([]() -> int* { throw std::bad_alloc(); }, FailWith<int*>(nullptr)),
              nullptr);
    EXPECT_EQ(ExceptionBarrier([&]() -> int* { return &value; }, FailWith<int*>(nullptr)), &value);

    bool ran = false;
    ExceptionBarrier(
        [&] {
            // A void body has no result to compare, so the flag proves that it ran, and reaching
            // the check proves that the exception stayed inside.
            ran = true;
            throw std::logic_error("void");
        },
        [](Escaped) {});
    EXPECT_TRUE(ran);

    EXPECT_EQ(EscapedResult(Escaped::kOutOfMemory), E_OUTOFMEMORY);
    EXPECT_EQ(EscapedResult(Escaped::kOther), E_UNEXPECTED);
}

}  // namespace
}  // namespace zep
