// A host whose folder holds no codec components (on Windows: a Wine prefix where none is
// registered): the object cannot be created, and the failure says so.
#include <gtest/gtest.h>

#include "component_test_support.h"

namespace zep::test {
namespace {

TEST(NoCodecComponents, CreationFailsWithControlNotInstalled) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        void* object = reinterpret_cast<void*>(1);
        const HRESULT hr = CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, &object);
        EXPECT_EQ(object, nullptr);
        ExpectComponentError(hr, static_cast<HRESULT>(0x8004030D), "Control not installed.");
    }
    // Aggregated creation fails the same way.
    struct Outer : IUnknown {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** o) override {
            *o = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    } outer;
    void* inner = reinterpret_cast<void*>(1);
    ExpectComponentError(CreateQuickTimeFile(&outer, IID_IUnknown, &inner),
                         static_cast<HRESULT>(0x8004030D), "Control not installed.");
    EXPECT_EQ(inner, nullptr);
}

}  // namespace
}  // namespace zep::test
