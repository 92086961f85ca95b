/*
 * Turns the bytes of a fuzz program into automation values: MakeVariant picks a kind and calls
 * Text, MakeObject or MakeArray for what it holds, and the last two call back into MakeVariant for
 * lengths and elements. A depth that falls on the way down ends this recursion. The methods read
 * from one shared program, so the order of reads is the input format, and moving a read changes
 * what existing inputs mean. Values that references point at collect in targets_, changed array
 * descriptors in altered_, and the destructor undoes the changes before it releases anything.
 */
#include "dispatch_arguments.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "component/dispatch_members.h"
#include "script_array_object.h"

namespace zep::fuzz {
namespace {

// The element types of the arrays made: those every host uses first, then the rest of automation's
// (some of which the platform's SafeArrayCreate refuses: a null array then).
constexpr VARTYPE kElementTypes[] = {
    VT_UI1,  VT_I2,    VT_VARIANT, VT_I4,   VT_R8,      VT_BSTR, VT_DISPATCH, VT_UNKNOWN,
    VT_BOOL, VT_I1,    VT_UI2,     VT_UI4,  VT_R4,      VT_I8,   VT_UI8,      VT_INT,
    VT_UINT, VT_ERROR, VT_CY,      VT_DATE, VT_DECIMAL, 36,      VT_EMPTY,    VT_NULL};
// The types of null references.
constexpr VARTYPE kReferenceTypes[] = {VT_I4,
                                       VT_R8,
                                       VT_BSTR,
                                       VT_VARIANT,
                                       VT_ARRAY | VT_UI1,
                                       VT_ARRAY | VT_I2,
                                       VT_ARRAY | VT_VARIANT,
                                       VT_DISPATCH,
                                       VT_BOOL,
                                       VT_UI1,
                                       VT_I2,
                                       VT_R4,
                                       VT_UNKNOWN,
                                       VT_I8};
// Besides the non-finite values these sit at the edges of conversions: 2147483647.5 rounds up to
// one past the largest LONG, 9.3e18 is just beyond a signed 64-bit integer, and 4.9e-324 is the
// smallest denormal.
constexpr double kDoubles[] = {
    NAN, INFINITY,     -INFINITY,    -0.0,          1e300,  29.97,    25,     0.5,
    1.5, 2147483647.5, 2147483648.0, -2147483648.5, 1e-300, 4.9e-324, 9.3e18, -9.3e18};
// A size's worth of elements is capped so that one call's arrays stay well inside the allocation
// limit of the fuzzer's runs.
constexpr std::size_t kMaxArrayBytes = std::size_t(48) << 20;

// Types whose elements are pointers or may contain them. Alter keeps their data pointer and
// element size, because another stride would make a reader take pieces of two pointers for one.
bool OwnsElements(VARTYPE type) {
    return type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN || type == VT_VARIANT;
}

// Used only for the size limit before an array exists; afterwards cbElements gives the real size.
// The default may be too high, as for VT_I4, which counts as 8 bytes in a 64-bit build, and that
// merely makes the limit stricter.
std::size_t ElementSizeGuess(VARTYPE type) {
    switch (type) {
        case VT_UI1:
        case VT_I1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_VARIANT:
        case VT_DECIMAL:
            return sizeof(VARIANT);
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        default:
            return sizeof(void*) > 4 ? sizeof(void*) : 4;
    }
}

}  // namespace

// The order matters: VariantClear destroys the arrays, and for that it needs the data pointer,
// element size and features SafeArrayCreate gave them.
CallArguments::~CallArguments() {
    // Altered descriptors are put back first: the call cannot have destroyed them (they are passed
    // by value only).
    for (const Altered& a : altered_) {
        a.array->pvData = a.data;
        a.array->cbElements = a.elementSize;
        a.array->rgsabound[a.array->cDims - 1].cElements = a.firstCount;
        // Flags such as FADF_STATIC tell SafeArrayDestroy that the memory is not its own to free,
        // so added ones must be gone by then.
        a.array->fFeatures = a.features;
        // An array that is still locked cannot be destroyed, so the lock Alter took is given back
        // here, and only if it was really taken.
        if (a.locked) SafeArrayUnlock(a.array);
    }
    // The vector given to Hold must still exist at this point, so a caller declares it before the
    // CallArguments.
    if (held_)
        for (VARIANT& v : *held_)
            VariantClear(&v);
    // VariantClear does not follow a VT_BYREF value, it only empties it. What the references point
    // at is therefore released here, from its own entry.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
        VariantClear(&*it);
}

// The kind and a text index are read first, even for kinds that ignore the index. Known texts are
// returned directly, because they include full paths whose separators must survive; the two kinds
// built from raw bytes leave the switch by break and pass through the replacement of separators
// below. The texts must not be empty, since the index is a remainder by their number.
BSTR CallArguments::Text() {
    const std::uint8_t kind = program_.Byte();
    const auto& texts = *context_.texts;
    const std::u16string& known = texts[program_.Byte() % texts.size()];
    auto oles = [](const std::u16string& s) { return reinterpret_cast<const OLECHAR*>(s.data()); };
    BSTR text = nullptr;
    switch (kind % 8) {
        case 0:
        case 1:
        case 2:
            return SysAllocStringLen(oles(known), static_cast<UINT>(known.size()));
        case 3: {
            // A known text, a zero, and more: a host's string holds anything.
            std::u16string with = known;
            with.push_back(0);
            with += texts[program_.Byte() % texts.size()];
            return SysAllocStringLen(oles(with), static_cast<UINT>(with.size()));
        }
        case 4: {
            std::u16string units;
            // One byte selects the form of each unit: below 0xE0 a single byte follows, giving a
            // character up to 0xFF, otherwise a word gives any UTF-16 unit, lone surrogates
            // included.
            for (int n = program_.Byte() % 48; n > 0; --n)
                units.push_back(static_cast<char16_t>(program_.Byte() < 0xE0 ? program_.Byte()
                                                                             : program_.Word()));
            text = SysAllocStringLen(oles(units), static_cast<UINT>(units.size()));
            break;
        }
        case 5: {
            // An odd number of bytes: half a character at the end.
            const std::uint8_t* bytes = nullptr;
            // The remainder is taken before the OR, so a byte of 40 gives 8 and then asks for 9
            // bytes. Nine bytes make a BSTR whose SysStringLen is 4, and the loop below leaves the
            // last half character alone.
            const std::size_t n = program_.Take(program_.Byte() % 32 | 1, bytes);
            text =
                SysAllocStringByteLen(reinterpret_cast<const char*>(bytes), static_cast<UINT>(n));
            break;
        }
        // A null BSTR conventionally means an empty string; the default case gives the other form,
        // an allocated string of length zero.
        case 6:
            return nullptr;
        default:
            return SysAllocStringLen(oles(known), 0);
    }
    // Names made of the program's bytes stay in the fuzzer's folder: no separators of folders.
    if (text)
        for (UINT i = 0, n = SysStringLen(text); i < n; ++i)
            if (text[i] == u'/' || text[i] == u'\\' || text[i] == u':') text[i] = u'_';
    return text;
}

// Returns a reference the receiver owns, or null. Of six kinds one is null, one is the object
// under test and four are script arrays, whose length and odd element may themselves be any
// VARIANT one level deeper.
IUnknown* CallArguments::MakeObject(int depth) {
    const std::uint8_t kind = program_.Byte();
    if (kind % 6 == 0) return nullptr;
    if (kind % 6 == 1) {
        // The VARIANT or array that receives the pointer releases it when cleared, so it needs a
        // reference of its own.
        context_.file->AddRef();
        return context_.file;
    }
    // A script array: its length, its elements and how it fails.
    const LONG picture = 4 * context_.width * context_.height;
    VARIANT length;
    VariantInit(&length);
    length.vt = VT_I4;
    const std::uint8_t lengthKind = program_.Byte();
    // Kinds 0 to 15 are chosen lengths and 16 to 19 any VARIANT at all. Several lie around the
    // picture's element count: for 96 by 64 that is 24576, with 24575 one short and 24580 four
    // over.
    switch (lengthKind % 20) {
        case 0:
            length.lVal = program_.Byte();
            break;
        case 1:
            length.lVal = picture;
            break;
        case 2:
            length.lVal = picture - 1;
            break;
        case 3:
            length.lVal = picture + 4;
            break;
        case 4:
            length.vt = VT_R8;
            length.dblVal = picture;
            break;
        case 5:
            length.lVal = 882 * context_.channels;
            break;
        case 6:
            length.lVal = program_.Word();
            break;
        case 7:
            length.lVal = 1 << 26;
            break;
        case 8:
            length.lVal = (1 << 26) + 1;
            break;
        case 9:
            length.lVal = std::numeric_limits<LONG>::max();
            break;
        case 10:
            length.lVal = -1;
            break;
        case 11:
            length.vt = VT_R8;
            length.dblVal = kDoubles[program_.Byte() % std::size(kDoubles)];
            break;
        case 12:
            length.vt = VT_BSTR;
            length.bstrVal = Text();
            break;
        case 13:
            length.vt = VT_EMPTY;
            break;
        case 14:
            length.vt = VT_UI8;
            // The low 32 bits of this length are zero, so a reader that cuts it to 32 bits sees an
            // empty array.
            length.ullVal = std::uint64_t(1) << 40;
            break;
        case 15:
            length.vt = VT_R8;
            // Cut to 32 bits this equals the right length: 4294967296 + 24576 becomes 24576.
            length.dblVal = 4294967296.0 + picture;
            break;
        default:
            length = MakeVariant(depth - 1, false);
            break;
    }
    const auto elements = static_cast<ScriptArrayObject::Elements>(
        program_.Byte() % static_cast<int>(ScriptArrayObject::Elements::kCount));
    const auto failure = static_cast<ScriptArrayObject::Failure>(
        program_.Byte() % static_cast<int>(ScriptArrayObject::Failure::kCount));
    const std::uint8_t at = program_.Byte();
    // Half of the byte values put the odd element among the first 128, a quarter on the last
    // element of a picture, and the rest wherever a word says.
    const std::uint32_t oddIndex = at < 128   ? at
                                   : at < 192 ? static_cast<std::uint32_t>(picture - 1)
                                              : program_.Word();
    VARIANT odd = MakeVariant(depth - 1, false);
    const auto members = DispatchMembers();
    const DISPID callBack = members[program_.Byte() % members.size()].id;
    // The pointer goes through IDispatch because callers also store it under VT_DISPATCH, where it
    // is used as one.
    return static_cast<IDispatch*>(
        new ScriptArrayObject(length, elements, failure, oddIndex, odd, context_.file, callBack));
}

// Two bytes describe a whole array, so a short program can fill a large one. The mode chooses the
// element type and is also the starting value: mode 7 with step 3 gives VT_I4 elements 7, 10, 13
// and so on. The elements arrive zeroed from SafeArrayCreate, which makes them VT_EMPTY until
// written.
void CallArguments::FillVariants(VARIANT* elements, std::size_t count, int depth) {
    const std::uint8_t mode = program_.Byte();
    // An odd step shares no factor with 256, so the values run through all 256 before they repeat.
    const std::uint8_t step = program_.Byte() | 1;
    for (std::size_t i = 0; i < count; ++i) {
        VARIANT& e = elements[i];
        const auto value = static_cast<LONG>((i * step + mode) % 256);
        switch (mode % 7) {
            case 0:
                e.vt = VT_I4;
                e.lVal = value;
                break;
            case 1:
                e.vt = VT_R8;
                // Every fifth element gets a fraction, starting with the first, so the array is
                // not purely whole numbers.
                e.dblVal = value + (i % 5 ? 0.0 : 0.25);
                break;
            case 2:
                e.vt = VT_UI1;
                e.bVal = static_cast<BYTE>(value);
                break;
            case 3:
                e.vt = VT_I2;
                // Spreads 0 to 255 over nearly the whole SHORT range without overflow: 0 gives
                // -32000 and 255 gives 32005.
                e.iVal = static_cast<SHORT>(value * 251 - 32000);
                break;
            case 4:
                // Each string is an allocation of its own, so larger arrays fall back to integers.
                if (count <= 4096) {
                    const std::u16string digits = [&] {
                        std::u16string s;
                        for (const char c : std::to_string(value))
                            s.push_back(static_cast<char16_t>(c));
                        return s;
                    }();
                    e.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(digits.data()),
                                                  static_cast<UINT>(digits.size()));
                    e.vt = e.bstrVal ? VT_BSTR : VT_EMPTY;
                } else {
                    e.vt = VT_I4;
                    e.lVal = value;
                }
                break;
            case 5:
                break;
            default:
                if (i < 4) e = MakeVariant(depth - 1, false);
                break;
        }
    }
    // One element of anything, anywhere.
    if (count && program_.Byte() & 1) {
        VARIANT& e = elements[program_.Word() % count];
        // The element may already own a string or an object from the loop above, which plain
        // assignment would leak.
        VariantClear(&e);
        e = MakeVariant(depth - 1, false);
    }
}

// Sets type even when it returns null, for too many bytes or a refused creation, so the caller can
// still build an array VARIANT with a null pointer. A returned array belongs to the caller.
SAFEARRAY* CallArguments::MakeArray(int depth, bool top, VARTYPE& type) {
    type = kElementTypes[program_.Byte() % std::size(kElementTypes)];
    const std::uint8_t shape = program_.Byte();
    const LONG w = context_.width > 0 ? context_.width : 1 + program_.Byte();
    const LONG h = context_.height > 0 ? context_.height : 1 + program_.Byte();
    const LONG lower = shape & 8 ? 1 : 0;
    SAFEARRAYBOUND bounds[8] = {};
    UINT dims = 1;
    auto bound = [&](UINT d, ULONG count) { bounds[d] = {count, lower}; };
    // Shapes 0 to 5 follow the picture size, a word or the channel count and share the lower bound
    // from bit 3; shapes 6 and 7 read every bound from the program.
    switch (shape % 8) {
        case 0:
        case 1:
            dims = 3;
            bound(0, 4);
            bound(1, static_cast<ULONG>(w));
            // Shape 1 is one row short: for 96 by 64 it makes 4 x 96 x 63. With a height of 1 it
            // has no elements.
            bound(2, static_cast<ULONG>(h - (shape % 8 == 1)));
            break;
        case 2:
            bound(0, static_cast<ULONG>(4 * w * h));
            break;
        case 3:
            bound(0, program_.Word());
            break;
        case 4:
            bound(0, static_cast<ULONG>(882 * context_.channels));
            break;
        case 5:
            dims = 3;
            // Tries other sizes of the first dimension, 1 to 8: shape 0x25 is kind 5 and gives 3.
            bound(0, 1 + (shape >> 4) % 8);
            bound(1, static_cast<ULONG>(w));
            bound(2, static_cast<ULONG>(h));
            break;
        default: {
            const std::uint8_t d = program_.Byte();
            // A set top bit asks for no dimensions, which SafeArrayCreate refuses. Otherwise there
            // are 1 to 8, and bounds has room for exactly 8.
            dims = d & 0x80 ? 0 : 1 + d % 8;
            for (UINT i = 0; i < dims; ++i) {
                const std::uint8_t c = program_.Byte();
                bounds[i].cElements = c < 200 ? c % 16 : program_.Word();
                static const LONG kLower[] = {0,
                                              0,
                                              0,
                                              1,
                                              -1,
                                              std::numeric_limits<LONG>::max(),
                                              std::numeric_limits<LONG>::min()};
                const std::uint8_t l = program_.Byte();
                // The last lower bound is lower + count - 1, so two elements from the largest LONG
                // already end outside LONG.
                bounds[i].lLbound = l % 8 < 7 ? kLower[l % 8] : static_cast<LONG>(program_.Long());
            }
            break;
        }
    }
    std::size_t bytes = ElementSizeGuess(type);
    for (UINT i = 0; i < dims; ++i) {
        // An empty dimension counts as one, so it cannot hide large ones beside it. Checking after
        // each factor stops the product long before it could wrap in 64 bits.
        bytes *= bounds[i].cElements ? bounds[i].cElements : 1;
        if (bytes > kMaxArrayBytes) return nullptr;
    }
    SAFEARRAY* array = SafeArrayCreate(type, dims, bounds);
    if (!array) return nullptr;
    std::size_t count = 1;
    for (UINT i = 0; i < dims; ++i)
        count *= bounds[i].cElements;
    if (count > 0) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array, &data)) && data) {
            if (type == VT_VARIANT) {
                FillVariants(static_cast<VARIANT*>(data), count, depth);
            } else if (type == VT_BSTR) {
                // Only the first few slots are filled; the others keep the null pointers
                // SafeArrayCreate left.
                for (std::size_t i = 0; i < count && i < 4; ++i)
                    static_cast<BSTR*>(data)[i] = Text();
            } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
                for (std::size_t i = 0; i < count && i < 2; ++i)
                    static_cast<IUnknown**>(data)[i] = MakeObject(depth - 1);
            } else {
                // A pattern of the program's bytes repeated, rising (or all zeros).
                const std::uint8_t* pattern = nullptr;
                const std::size_t got = program_.Take(program_.Byte() % 32, pattern);
                auto* out = static_cast<std::uint8_t*>(data);
                const std::size_t n = count * array->cbElements;
                // With a pattern of 5, 9 the bytes are 5, 9, 6, 10, 7, 11: each repetition adds
                // one and wraps at 256. Without pattern bytes the zeros stay.
                for (std::size_t i = 0; got && i < n; ++i)
                    out[i] = static_cast<std::uint8_t>(pattern[i % got] + i / got);
            }
            // Ends the lock of SafeArrayAccessData before Alter runs, so a lock left on the array
            // is the one Alter recorded.
            SafeArrayUnaccessData(array);
        }
    }
    // Nested arrays and those passed by reference stay as created: a callee may free or replace an
    // array it gets by reference, and altered_ would then point at freed memory.
    if (top) Alter(array, type);
    return array;
}

// The ways a descriptor can differ from SafeArrayCreate's: no data block, another element size
// (within the block), other features, a lock held by the caller.
void CallArguments::Alter(SAFEARRAY* array, VARTYPE type) {
    const std::uint8_t how = program_.Byte();
    if (how == 0) return;
    Altered a{array,
              array->pvData,
              array->cbElements,
              array->rgsabound[array->cDims - 1].cElements,
              array->fFeatures,
              false};
    if (!OwnsElements(type)) {
        if (how & 1) array->pvData = nullptr;
        if (how & 2) {
            static const ULONG kSizes[] = {1, 2, 3, 4, 8, 16};
            // The top three bits choose both the size here and the feature below.
            const ULONG size = kSizes[(how >> 5) % std::size(kSizes)];
            // Rescales the first dimension so the elements still fit the block: ten of 4 bytes
            // become five of 8, or thirteen of 3. The 64-bit product avoids overflow, and a size
            // larger than the dimension's bytes leaves no elements.
            array->rgsabound[array->cDims - 1].cElements =
                static_cast<ULONG>(std::uint64_t(a.firstCount) * a.elementSize / size);
            array->cbElements = size;
        }
    }
    if (how & 4) {
        static const USHORT kFeatures[] = {FADF_FIXEDSIZE, FADF_AUTO, FADF_STATIC | FADF_FIXEDSIZE,
                                           FADF_EMBEDDED};
        array->fFeatures |= kFeatures[(how >> 5) % std::size(kFeatures)];
    }
    // Without this flag the descriptor does not announce a stored element type, so a reader has to
    // go by the VARIANT's type and the element size.
    if (how & 8) array->fFeatures &= ~FADF_HAVEVARTYPE;
    if (how & 16) a.locked = SUCCEEDED(SafeArrayLock(array));
    altered_.push_back(a);
}

// Kinds 0 to 14 equal the VARTYPE numbers, later ones in general do not. The caller owns the
// result, but what a reference points at stays with targets_.
VARIANT CallArguments::MakeVariant(int depth, bool top) {
    VARIANT v;
    VariantInit(&v);
    const std::uint8_t choice = program_.Byte();
    int kind = choice % 34;
    // At the bottom, kinds that would recurse are mapped to simple ones. The order of these two
    // lines counts: choice 61 is kind 27, a reference, which becomes 13, an object, and only then
    // VT_I4.
    if (depth <= 0 && kind >= 24 && kind <= 30) kind = choice % 24;
    if (depth <= 0 && (kind == 9 || kind == 13)) kind = VT_I4;
    switch (kind) {
        case 0:
        case 1:
        case 12:
            v.vt = static_cast<VARTYPE>(kind);
            break;
        case 2:
            v.vt = VT_I2;
            v.iVal = static_cast<SHORT>(program_.Word());
            break;
        case 3:
        case 22:
            v.vt = kind == 3 ? VT_I4 : VT_INT;
            v.lVal = static_cast<LONG>(program_.Long());
            break;
        case 4: {
            const std::uint32_t bits = program_.Long();
            v.vt = VT_R4;
            std::memcpy(&v.fltVal, &bits, sizeof bits);
            break;
        }
        case 5:
        case 6:
        case 7:
        case 14:
        case 19:
        case 20: {
            static const VARTYPE kWide[] = {VT_R8, VT_CY, VT_DATE, VT_DECIMAL, VT_I8, VT_UI8};
            static const int kKinds[] = {5, 6, 7, 14, 19, 20};
            for (std::size_t i = 0; i < std::size(kKinds); ++i)
                if (kKinds[i] == kind) v.vt = kWide[i];
            // The types share these eight payload bytes; for VT_DECIMAL they are the low 64 bits
            // of the number.
            v.ullVal = program_.Quad();
            break;
        }
        case 8:
            v.vt = VT_BSTR;
            v.bstrVal = Text();
            break;
        case 9:
        case 13:
            v.vt = kind == 9 ? VT_DISPATCH : VT_UNKNOWN;
            v.punkVal = MakeObject(depth);
            break;
        case 10:
            v.vt = VT_ERROR;
            // DISP_E_PARAMNOTFOUND is how automation marks an optional argument that was left out.
            v.scode =
                program_.Byte() & 1 ? DISP_E_PARAMNOTFOUND : static_cast<SCODE>(program_.Long());
            break;
        case 11: {
            const std::uint8_t b = program_.Byte();
            v.vt = VT_BOOL;
            // Also makes truth values that are neither 0 nor -1, which a comparison with
            // VARIANT_TRUE would miss.
            v.boolVal = b == 0   ? VARIANT_FALSE
                        : b == 1 ? VARIANT_TRUE
                                 : static_cast<VARIANT_BOOL>(program_.Word());
            break;
        }
        case 15:
            v.vt = VT_I1;
            v.cVal = static_cast<CHAR>(program_.Byte());
            break;
        case 16:
            v.vt = VT_UI1;
            v.bVal = program_.Byte();
            break;
        case 17:
            v.vt = VT_UI2;
            v.uiVal = program_.Word();
            break;
        case 18:
        case 21:
            v.vt = kind == 18 ? VT_UI4 : VT_UINT;
            v.ulVal = program_.Long();
            break;
        case 23: {
            // Any other type, with bits for its value: one of no type the component knows.
            VARTYPE type = static_cast<VARTYPE>(program_.Word() & VT_TYPEMASK);
            // A string or interface pointer made of random bits would be followed by VariantClear.
            // The mask has already removed the array and reference flags for the same reason.
            if (type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN || type == 36)
                type = VT_I8;
            v.vt = type;
            v.ullVal = program_.Quad();
            break;
        }
        case 24:
        case 25: {
            VARTYPE type = VT_EMPTY;
            v.parray = MakeArray(depth, top, type);
            // Mostly the array's own type; sometimes another, as a careless caller declares.
            const std::uint8_t declared = program_.Byte();
            // One time in eight the declared type is chosen anew: 0xE0 is 224, remainder 8, so
            // VT_BOOL whatever the descriptor holds.
            if (declared >= 0xE0) type = kElementTypes[declared % std::size(kElementTypes)];
            v.vt = static_cast<VARTYPE>(VT_ARRAY | type);
            break;
        }
        case 26:
        case 27:
        case 28: {
            // A reference to a value of the arena: to its payload where a reference of its type
            // exists, else to the VARIANT itself.
            targets_.push_back(MakeVariant(depth - 1, false));
            VARIANT& target = targets_.back();
            const VARTYPE base = target.vt;
            if (kind == 28 || (base & VT_BYREF) || base == VT_EMPTY || base == VT_NULL ||
                base == VT_VARIANT) {
                v.vt = VT_BYREF | VT_VARIANT;
                v.pvarVal = &target;
            } else {
                v.vt = static_cast<VARTYPE>(VT_BYREF | base);
                // Members such as lVal, dblVal, bstrVal and parray begin at the same address as
                // llVal, so one pointer serves these types.
                v.byref = &target.llVal;
            }
            break;
        }
        case 29: {
            // The entry is added before its array is made, and MakeArray may add more. Appending
            // to a deque leaves references to its elements valid, so target still holds
            // afterwards.
            targets_.emplace_back();
            VARIANT& target = targets_.back();
            VariantInit(&target);
            VARTYPE type = VT_EMPTY;
            target.parray = MakeArray(depth, false, type);
            target.vt = static_cast<VARTYPE>(VT_ARRAY | type);
            v.vt = static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | type);
            v.pparray = &target.parray;
            break;
        }
        case 30:
            v.vt = static_cast<VARTYPE>(
                VT_BYREF | kReferenceTypes[program_.Byte() % std::size(kReferenceTypes)]);
            v.byref = nullptr;
            break;
        case 31: {
            const LONG picture = 4 * context_.width * context_.height;
            const LONG kLongs[] = {0,
                                   1,
                                   -1,
                                   2,
                                   3,
                                   4,
                                   8,
                                   12,
                                   25,
                                   context_.width,
                                   context_.height,
                                   picture,
                                   std::numeric_limits<LONG>::max(),
                                   std::numeric_limits<LONG>::min(),
                                   44100,
                                   882};
            v.vt = VT_I4;
            v.lVal = kLongs[program_.Byte() % std::size(kLongs)];
            break;
        }
        case 32:
            v.vt = VT_R8;
            v.dblVal = kDoubles[program_.Byte() % std::size(kDoubles)];
            break;
        // A whole known text, never cut or extended as Text may do, so that usable names and paths
        // turn up more often.
        default: {
            const auto& texts = *context_.texts;
            const std::u16string& text = texts[program_.Byte() % texts.size()];
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                          static_cast<UINT>(text.size()));
            break;
        }
    }
    return v;
}

}  // namespace zep::fuzz
