// A script's array as JScript hands one to a member: an object (IDispatch) whose "length" and
// "0", "1", ... are properties. The dispatch fuzzer makes it answer anything: any length (of any
// type, changing from one question to the next; it holds 2^18 elements at most whatever
// its length says), elements of any type with one odd element,
// failures at any step, and a call back into the object under test while it is being read (as a
// getter of a newer script engine can make).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

namespace zep::fuzz {

class ScriptArrayObject final : public IDispatch {
  public:
    enum class Failure : std::uint8_t {
        kNone,
        kNoLength,      // "length" is an unknown name
        kUnknownIndex,  // the odd element's name is unknown
        kInvokeFails,   // reading the odd element fails
        kNoValue,       // reading the odd element succeeds and leaves the result empty
        kGrows,         // "length" answers one more each time it is read
        kCallsBack,     // reading the odd element calls back into the object under test
        kNoDispatch,    // QueryInterface refuses IDispatch
        kCount
    };
    enum class Elements : std::uint8_t {
        kBytes,    // VT_I4 in 0..255
        kDoubles,  // VT_R8 in 0..255, some with a fraction
        kShorts,   // VT_I2 over the whole range
        kTexts,    // VT_BSTR of digits
        kEmpty,    // VT_EMPTY
        kSelf,     // the object itself (VT_DISPATCH)
        kCount
    };

    // Takes over length and odd (cleared when the object goes). callBack is not held: it must
    // outlive every call the object answers.
    ScriptArrayObject(const VARIANT& length, Elements elements, Failure failure,
                      std::uint32_t oddIndex, const VARIANT& odd, IDispatch* callBack,
                      DISPID callBackMember);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override;

  private:
    ~ScriptArrayObject();
    void Element(std::uint32_t index, VARIANT& out);

    std::atomic<ULONG> references_{1};
    VARIANT length_;
    Elements elements_;
    Failure failure_;
    std::uint32_t oddIndex_;
    VARIANT odd_;
    IDispatch* callBack_;
    DISPID callBackMember_;
    int reentered_ = 0;
};

}  // namespace zep::fuzz
