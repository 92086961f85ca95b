// The services' exception barrier: the services' sources are built into this program, whose next
// allocation can be made to throw (an allocation failure, another std::exception, an exception of
// no std type) inside an exported call. Each call then gives the result it documents for a failure
// (kOutOfMemory for an allocation failure where it has one; otherwise its own code, or a null
// object), and the services go on working.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "failing_allocation.h"
#include "qt_services_api.h"

using namespace zep::qt;

// Declares each entry point as a C function of the type its Proc pointer points to, so the calls
// below link straight to the services built into this program, with no module loaded and no table
// in between.
#define ZEP_DECLARE_ENTRY(name) extern "C" std::remove_pointer_t<name##Proc> name;
ZEP_QT_ENTRY_POINTS(ZEP_DECLARE_ENTRY)
#undef ZEP_DECLARE_ENTRY
extern "C" std::remove_pointer_t<LiveObjectsProc> ZepQtServicesLiveObjects;

namespace zep::test {
namespace {

constexpr AllocationFault kFaults[] = {AllocationFault::kBadAlloc, AllocationFault::kStdException,
                                       AllocationFault::kNotStd};

class ServicesBarrier : public testing::Test {
  public:
    void SetUp() override {
        ASSERT_EQ(InitializeQTML(0), kNoError);
        // The rectangle is top, left, bottom, right. Rows of 16 pixels at 4 bytes each give the 64
        // row bytes passed below.
        Rect bounds{0, 0, 16, 16};
        ASSERT_EQ(QTNewGWorldFromPtr(&world_, kPixelFormatBgra, &bounds, nullptr, nullptr, 0,
                                     store_.data(), 64),
                  kNoError);
        // A handle points to a pointer to its block, so the description is filled in locally and
        // copied through one dereference.
        description_ = NewHandleClear(kImageDescriptionSize);
        ASSERT_NE(description_, nullptr);
        ImageDescription d{};
        d.size = kImageDescriptionSize;
        d.codecType = MakeFourCc("h263");
        d.width = d.height = 16;
        std::memcpy(*description_, &d, sizeof d);
        compression_ = OpenDefaultComponent(kStandardCompressionType, kStandardCompressionSubtype);
        ASSERT_NE(compression_, nullptr);
    }
    void TearDown() override {
        // Objects go in the reverse order of their creation, and the services end last because the
        // other calls need them.
        CloseComponent(compression_);
        DisposeHandle(description_);
        DisposeGWorld(world_);
        TerminateQTML();
    }

    // Runs call with fault armed; the fault must have been thrown inside it.
    template <typename Call>
    auto Faulted(AllocationFault fault, Call call) {
        // The fault is armed right before the call so that no allocation of the test itself uses
        // it up.
        FailNextAllocation(fault);
        auto result = call();
        // Without this check, a call that allocates nothing would leave the fault armed for some
        // later allocation, and its result would say nothing about the barrier.
        EXPECT_TRUE(AllocationFaultThrown()) << "the call made no allocation";
        return result;
    }

    // The pixels behind world_, 1024 bytes for 16 x 16. The vector must not be resized or freed
    // while the world exists, because the world was given its address.
    std::vector<char> store_ = std::vector<char>(16 * 16 * 4);
    GWorld world_ = nullptr;
    Handle description_ = nullptr;
    ComponentInstance compression_ = nullptr;
};

TEST_F(ServicesBarrier, CallsGiveTheirFailureResults) {
    struct Case {
        const char* name;
        // The fixture comes in as a parameter, so the lambdas capture nothing and still reach the
        // objects that SetUp made.
        std::function<Result(ServicesBarrier&)> call;
        // Expected for kBadAlloc alone; the two other faults both expect the value in other.
        Result outOfMemory;
        Result other;
    };
    const Case cases[] = {
        {"QTNewGWorldFromPtr",
         [](ServicesBarrier& t) {
             GWorld world = nullptr;
             Rect bounds{0, 0, 16, 16};
             return QTNewGWorldFromPtr(&world, kPixelFormatBgra, &bounds, nullptr, nullptr, 0,
                                       t.store_.data(), 64);
         },
         kOutOfMemory, kParameterError},
        {"DecompressSequenceBegin",
         [](ServicesBarrier& t) {
             ImageSequence sequence = 0;
             return DecompressSequenceBegin(
                 &sequence, reinterpret_cast<ImageDescriptionHandle>(t.description_), t.world_,
                 nullptr, nullptr, nullptr, 0, nullptr, 0, kQualityNormal, nullptr);
         },
         kOutOfMemory, kCodecError},
        {"SCGetSettingsAsAtomContainer",
         [](ServicesBarrier& t) {
             AtomContainer settings = nullptr;
             return SCGetSettingsAsAtomContainer(t.compression_, &settings);
         },
         kOutOfMemory, kParameterError},
    };
    for (const Case& c : cases) {
        for (AllocationFault fault : kFaults) {
            // The trace text allocates, so it has to be built before Faulted arms the fault.
            SCOPED_TRACE(std::string(c.name) + " with " + AllocationFaultName(fault));
            EXPECT_EQ(Faulted(fault, [&] { return c.call(*this); }),
                      fault == AllocationFault::kBadAlloc ? c.outOfMemory : c.other);
        }
    }
    // The services still work after every fault.
    ImageSequence sequence = 0;
    // Begins with the same description and world that the failed calls used, which shows that the
    // faults left them usable.
    ASSERT_EQ(DecompressSequenceBegin(
                  &sequence, reinterpret_cast<ImageDescriptionHandle>(description_), world_,
                  nullptr, nullptr, nullptr, 0, nullptr, 0, kQualityNormal, nullptr),
              kNoError);
    EXPECT_EQ(CDSequenceEnd(sequence), kNoError);
    std::int32_t live[4] = {};
    ZepQtServicesLiveObjects(live);
    // Entry 3 counts sequences. The one begun above has just ended, so anything left here comes
    // from a begin that threw halfway.
    EXPECT_EQ(live[3], 0) << "a sequence left behind by a failed begin";
}

TEST_F(ServicesBarrier, CallsThatGiveObjectsGiveNone) {
    for (AllocationFault fault : kFaults) {
        SCOPED_TRACE(AllocationFaultName(fault));
        // These calls return the object itself and have no room for an error code, so each of the
        // three faults must come back as null.
        EXPECT_EQ(Faulted(fault, [] { return NewHandleClear(32); }), nullptr);
        EXPECT_EQ(Faulted(fault,
                          [] {
                              return OpenDefaultComponent(kStandardCompressionType,
                                                          kStandardCompressionSubtype);
                          }),
                  nullptr);
    }
    Handle handle = NewHandleClear(32);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetHandleSize(handle), 32);
    DisposeHandle(handle);
}

}  // namespace
}  // namespace zep::test
