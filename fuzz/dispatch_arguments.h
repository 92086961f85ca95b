// What a late-bound caller passes, decoded from a fuzz program: VARIANTs of every type, by value
// and by reference (to values, strings, objects, arrays and further VARIANTs), null references,
// SAFEARRAYs of any element type, dimension count and bounds (the descriptor altered the ways a
// host may hand one over: no data, another element size, other features, locked), VARIANT arrays
// holding anything, script arrays (script_array_object.h), and strings with embedded zeros and odd
// byte lengths. A CallArguments owns all of it until it goes, and then releases it as a caller
// releases what it passed, whatever the call did to what the references point at.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_program.h"
#include "platform/win32.h"

namespace zep::fuzz {

// What the arguments are made for: the object under test (passed as an object, and called back by
// script arrays), the picture size and channel count it reads or writes at, the texts (file names
// in the fuzzer's own folder, member and parameter names, numbers as text).
struct ArgumentContext {
    IDispatch* file = nullptr;
    LONG width = 0;
    LONG height = 0;
    LONG channels = 1;
    const std::vector<std::u16string>* texts = nullptr;
};

class CallArguments {
  public:
    CallArguments(Program& program, const ArgumentContext& context)
        : program_(program), context_(context) {}
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    ~CallArguments();

    // A VARIANT for an argument of the call (top: one the call's DISPPARAMS holds itself, whose
    // array may be altered); the CallArguments releases it unless it is handed over.
    VARIANT Argument(bool top = true) { return MakeVariant(3, top); }
    // A string as a caller allocates one (null, empty, with embedded zeros, of odd byte length).
    BSTR Text();
    // Releases argument values the call held (in DISPPARAMS) before what they refer to.
    void Hold(std::vector<VARIANT>& values) { held_ = &values; }

  private:
    VARIANT MakeVariant(int depth, bool top);
    SAFEARRAY* MakeArray(int depth, bool top, VARTYPE& type);
    IUnknown* MakeObject(int depth);
    void FillVariants(VARIANT* elements, std::size_t count, int depth);
    void Alter(SAFEARRAY* array, VARTYPE type);

    // A descriptor as the fuzzer altered it, put back before the array is destroyed.
    struct Altered {
        SAFEARRAY* array;
        void* data;
        ULONG elementSize;
        ULONG firstCount;
        USHORT features;
        bool locked;
    };

    Program& program_;
    ArgumentContext context_;
    std::vector<VARIANT>* held_ = nullptr;
    std::deque<VARIANT> targets_;  // what references point at (stable addresses)
    std::vector<Altered> altered_;
};

}  // namespace zep::fuzz
