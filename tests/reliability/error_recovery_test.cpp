// Every error leaves the object usable: after a failed OpenFile, ReadVideoFast, SeekToFrame (and
// the other reading calls that fail the same ways), the calls that follow behave exactly as on an
// object that never saw the failure: the same properties, the same pictures byte for byte, the same
// sound, the same seeks. One table over the component's error texts, each case run on a movie
// decoded by the codec components ("mp4v") and on one decoded through the QuickTime services.
// The same holds for the writing calls (CreateFile, the formats, WriteVideo and WriteAudio): the
// movie written after a failure is the movie a fresh object writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/dispatch_members.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "shared_media.h"

namespace zep::test {
namespace {

// Path of a movie in the "reading" fixtures. Cases that need a file from another fixture folder
// build the path from BuildDir() themselves.
std::string Fixture(const std::string& name) {
    return BuildDir() + "/fixtures/reading/" + name;
}

// Gives an empty pointer when the object cannot be made, so a test has to check it before the
// first call through it.
ComPtr<IQuickTimeFile> NewFile() {
    ComPtr<IQuickTimeFile> file;
    if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) file.Reset();
    return file;
}

HRESULT Open(IQuickTimeFile* file, const std::string& path) {
    // The local Bstr owns the string for the length of the call. OpenFile gets a borrowed pointer.
    Bstr name = Bstr::FromUtf8(path);
    return file->OpenFile(name.Get());
}

// Takes the thread's current error object and returns its description, or an empty string when
// there is none. GetErrorInfo also clears that object, so a second call in a row finds nothing. A
// case therefore has to read the text once, right after the failing call and before any call that
// might set another error.
std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "";
    BSTR description = nullptr;
    if (FAILED(info->GetDescription(&description))) return "";
    // GetDescription hands the string over to the caller. Adopting it frees it once the UTF-8 copy
    // is made.
    return Bstr::Adopt(description).ToUtf8();
}

SafeArrayPtr Picture(LONG width, LONG height) {
    // The first bound varies fastest in memory, so the array holds the 4 bytes of a pixel
    // together, then the pixels of a row, then the rows, with no padding. At 96 by 64 that is 4 *
    // 96 * 64 = 24576 bytes.
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    return SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
}

// What a host sees of the object from here on: properties, four pictures at the track size with
// their positions, a piece of sound, a seek and two pictures after it, one picture at another
// size. Two objects that behaved alike give equal strings.
std::string Observe(IQuickTimeFile* file) {
    // Each step below appends to this string and starts from the position the step before it left,
    // so an object standing one frame off differs from the first read onwards. Observing moves the
    // object: to compare again from the same state, prepare an object anew.
    std::string seen;
    // Records the value together with the HRESULT. The value starts at -1, so a getter that fails
    // without writing shows as -1 instead of some leftover number. A width of 160 read with S_OK
    // becomes "width=160/0 ".
    auto number = [&](const char* what, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*get)(LONG*)) {
        LONG value = -1;
        const HRESULT hr = (file->*get)(&value);
        seen += std::string(what) + "=" + std::to_string(value) + "/" + std::to_string(hr) + " ";
    };
    number("width", &IQuickTimeFile::get_videoWidth);
    number("height", &IQuickTimeFile::get_videoHeight);
    number("frames", &IQuickTimeFile::get_videoFramesCount);
    number("rate", &IQuickTimeFile::get_audioFrequency);
    number("channels", &IQuickTimeFile::get_audioChannels);
    BSTR codec = nullptr;
    file->get_videoCodecName(&codec);
    seen += "codec=" + Bstr::Adopt(codec).ToUtf8() + " ";
    LONG width = 0, height = 0;
    file->get_videoWidth(&width);
    file->get_videoHeight(&height);
    auto pictures = [&](LONG w, LONG h, int count) {
        // Picture() casts the sizes to unsigned, so zero or a negative size has to be stopped
        // here. A negative one would become a huge bound.
        if (w <= 0 || h <= 0) return;
        // One array serves all the reads of a run. A read that fails without touching it leaves
        // the previous picture there, which shows as a repeated hash beside the failed result.
        SafeArrayPtr array = Picture(w, h);
        for (int i = 0; i < count; ++i) {
            VARIANT_BOOL result = VARIANT_FALSE;
            const HRESULT hr = file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result);
            number("at", &IQuickTimeFile::get_videoCurrentFrame);
            SafeArrayData data(array.Get());
            const auto* p = data.As<std::uint8_t>();
            // The hash goes over the bytes in order, with 64-bit wraparound, so bytes that changed
            // places count as well as bytes that changed value. When the array has no data the
            // loop does not run and the starting value is recorded.
            std::uint64_t hash = 1469598103934665603ull;
            for (std::size_t b = 0; p && b < std::size_t(w) * h * 4; ++b)
                hash = (hash ^ p[b]) * 1099511628211ull;
            seen += "read=" + std::to_string(hr) + "/" + std::to_string(result) + "/" +
                    std::to_string(hash) + " ";
        }
    };
    // Reading begins wherever the object stands. This is what makes a string taken after three
    // frames differ from one taken right after opening.
    pictures(width, height, 4);
    SafeArrayPtr sound;
    const HRESULT audio = file->ReadAudio(3000, sound.Put());
    std::uint64_t hash = 0;
    // Without data the hash stays 0. The HRESULT and the element count recorded below still tell a
    // failed read from an empty one.
    if (SafeArrayData data(sound.Get()); data.Get()) {
        const auto* s = data.As<std::int16_t>();
        // The cast to unsigned 16 bits keeps a negative sample from being sign-extended into the
        // 64-bit hash: -1 adds 65535.
        for (unsigned long long i = 0; i < SafeArrayElementCount(sound.Get()); ++i)
            hash = hash * 31 + static_cast<std::uint16_t>(s[i]);
    }
    seen += "audio=" + std::to_string(audio) + "/" +
            std::to_string(SafeArrayElementCount(sound.Get())) + "/" + std::to_string(hash) + " ";
    // The two pictures read after this show where the seek really landed. Its HRESULT alone would
    // not.
    seen += "seek=" + std::to_string(file->SeekToFrame(12)) + " ";
    pictures(width, height, 2);
    // This comes last because it changes the size of the pictures the object gives, so the array
    // is made at 57 by 31 (7068 bytes). If the format is refused nothing is appended, and the
    // missing read still tells two objects apart.
    if (file->SetVideoArrayFormat(57, 31, 25) == S_OK) pictures(57, 31, 1);
    return seen;
}

// The state in which a case gets its object. Prepared() brings the object there before the failing
// call runs.
enum class Before { kNothingOpen, kThreeFramesRead };
// What the failure leaves: nothing open (the case continues by opening the movie again), or the
// movie open where it stood.
enum class After { kReopen, kContinue };

// One row of the table. The test prepares an object as before says, runs fail on it, compares the
// returned HRESULT with expected, and then uses after to choose which reference observation the
// object has to match.
struct FailureCase {
    const char* what;
    Before before;
    // Makes the failing call and returns its HRESULT. It may do steps of its own first, such as
    // closing the movie, but only the returned value is compared with expected.
    std::function<HRESULT(IQuickTimeFile*)> fail;
    After after;
    HRESULT expected;
    const char* text;  // the error object's text; null when the call fails with no error object
                       // (E_POINTER) or reports its failure through Result
};

// The literal does not fit a signed 32-bit HRESULT (0x80040303 is 2147746563, above 2147483647),
// so it needs the explicit cast.
constexpr HRESULT kFileError = static_cast<HRESULT>(0x80040303);
constexpr HRESULT kVideoUnsupported = static_cast<HRESULT>(0x80040305);
constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x8004030A);

// Reads one picture and checks the Result argument here, leaving the HRESULT to the caller. A
// refused array is reported as S_OK with a false Result, so both have to be looked at.
HRESULT ReadInto(IQuickTimeFile* file, SAFEARRAY* array, VARIANT_BOOL expectedResult) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that never writes its result
    // fails the check below.
    VARIANT_BOOL result = 7;
    const HRESULT hr = file->ReadVideoFast(reinterpret_cast<BYTE*>(array), &result);
    EXPECT_EQ(result, expectedResult);
    return hr;
}

// A late-bound call as a host makes it: the arguments in the caller's order (DISPPARAMS holds
// them last first), the result and the argument error asked for; without EXCEPINFO, so that a
// failed member's error object stays the thread's for the case's check of its text.
HRESULT Late(IQuickTimeFile* file, DISPID member, std::vector<VARIANT> args,
             WORD flags = DISPATCH_METHOD, UINT namedWithoutIds = 0) {
    // The caller's {Number(1000), Reference(...)} becomes the reference first and 1000 second. The
    // VARIANTs are copied as plain structures: what they point to still belongs to the caller, and
    // nothing here clears them.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A call without arguments passes a null pointer and a count of 0. The pointer to the named
    // identifiers is null in every call, so a namedWithoutIds of 1 announces a named argument
    // whose identifier is absent.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), namedWithoutIds};
    VARIANT result;
    VariantInit(&result);
    UINT argError = 0;
    const HRESULT hr =
        file->Invoke(member, IID_NULL, 0, flags, &params, &result, nullptr, &argError);
    // Frees whatever the member returned. The value itself is dropped, so a late-bound case checks
    // the HRESULT and the object's later behaviour, not the member's Result.
    VariantClear(&result);
    return hr;
}

// A by-reference argument that borrows the pointer, for example VT_BYREF | VT_I4 over a LONG of
// the caller. Some cases pass null on purpose, giving a well-typed reference to nothing.
VARIANT Reference(VARTYPE type, void* to) {
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_BYREF | type);
    v.byref = to;
    return v;
}

VARIANT Number(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Wraps an array without taking it over. The SafeArrayPtr it came from still frees it, so this
// VARIANT must not be passed to VariantClear, which would destroy the array a first time. The
// element type is the one the caller names and is not read from the array.
VARIANT ArrayArgument(SAFEARRAY* array, VARTYPE element) {
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    v.parray = array;
    return v;
}

// A picture array of the movie's size whose descriptor a host altered for the length of one call:
// no data block, or elements of another size over the same bytes.
enum class Altered { kNoData, kTwoByteElements };
HRESULT ReadIntoAltered(IQuickTimeFile* f, Altered how) {
    LONG w = 0, h = 0;
    f->get_videoWidth(&w);
    f->get_videoHeight(&h);
    SafeArrayPtr array = Picture(w, h);
    SAFEARRAY* a = array.Get();
    // Copies the descriptor's fixed part. The structure declares room for a single bound, so the
    // copy does not hold the other dimensions, and the count changed below is saved on its own.
    const SAFEARRAY saved = *a;
    // A descriptor stores its bounds in reverse order, so the last entry is the first dimension:
    // the 4 bytes of a pixel.
    const ULONG firstCount = a->rgsabound[a->cDims - 1].cElements;
    if (how == Altered::kNoData) {
        a->pvData = nullptr;
    } else {
        // Halving the count while doubling the element size keeps the total the same. For 160 by
        // 120, 4 elements of 1 byte and 2 elements of 2 bytes a pixel both make 76800 bytes, so a
        // test of the total size alone would not notice.
        a->cbElements = 2;
        a->rgsabound[a->cDims - 1].cElements = firstCount / 2;
    }
    const HRESULT hr = ReadInto(f, a, VARIANT_FALSE);
    // The descriptor has to be whole again before the SafeArrayPtr frees the array: with a null
    // pvData the data block would leak. Restoring the fields this variant left alone changes
    // nothing.
    a->pvData = saved.pvData;
    a->cbElements = saved.cbElements;
    a->rgsabound[a->cDims - 1].cElements = firstCount;
    return hr;
}

const std::vector<FailureCase>& Cases() {
    // Built once, on first use, and shared by the runs over each movie. The lambdas capture
    // nothing and each case gets an object of its own, so the order of the rows carries no
    // meaning.
    static const std::vector<FailureCase> cases = {
        // A failed OpenFile closes what was open: the object goes on as a new one would.
        {"OpenFile of a missing file", Before::kNothingOpen,
         [](IQuickTimeFile* f) { return Open(f, Fixture("no-such-movie.mov")); }, After::kReopen,
         kFileError, "File format error."},
        {"OpenFile of a missing file over an open movie", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Open(f, Fixture("no-such-movie.mov")); }, After::kReopen,
         kFileError, "File format error."},
        {"OpenFile of a folder", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Open(f, BuildDir() + "/fixtures"); }, After::kReopen,
         kFileError, "File format error."},
        {"OpenFile of a null name", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return f->OpenFile(nullptr); }, After::kReopen, kFileError,
         "File format error."},
        // Any file opens as a movie; one without a video track is refused.
        {"OpenFile of a file that is no movie", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Open(f, Fixture("mp4v_aac.bgra")); }, After::kReopen,
         kVideoUnsupported, "Video format unsupported."},
        {"OpenFile of a movie cut before its header", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Open(f, Fixture("truncated/mjpeg_s16le-50.mov")); },
         After::kReopen, kVideoUnsupported, "Video format unsupported."},
        {"OpenFile of a movie without video", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // This movie lies in the "component" fixtures, outside the folder Fixture() looks in.
             return Open(f, BuildDir() + "/fixtures/component/mov_aac_only.mov");
         },
         After::kReopen, kVideoUnsupported, "Video format unsupported."},
        // Calls that need an open movie.
        {"SeekToFrame with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) { return f->SeekToFrame(5); }, After::kReopen, kInvalidOperation,
         "Invalid operation."},
        {"Seek after CloseFile", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // The state prepared for this case has a movie open. Closing it here makes the seek
             // meet an object that had one and lost it, rather than one that never opened any.
             f->CloseFile();
             return f->Seek(400);
         },
         After::kReopen, kInvalidOperation, "Invalid operation."},
        {"SeekToSample with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) { return f->SeekToSample(5000); }, After::kReopen, kInvalidOperation,
         "Invalid operation."},
        {"ReadVideoFast with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) {
             // With nothing open there is no movie size to ask for, so any well-formed picture
             // array will do.
             SafeArrayPtr array = Picture(160, 120);
             return ReadInto(f, array.Get(), VARIANT_FALSE);
         },
         After::kReopen, S_OK, nullptr},
        {"ReadVideo with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array;
             return f->ReadVideo(array.Put());
         },
         After::kReopen, S_OK, nullptr},
        {"ReadAudio with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array;
             return f->ReadAudio(1000, array.Put());
         },
         After::kReopen, S_OK, nullptr},
        // Host arrays refused in the middle of a movie: nothing moves.
        {"ReadVideoFast into an array of the wrong shape", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // Two dimensions where a picture has three, so the shape is wrong whatever the
             // movie's size.
             SAFEARRAYBOUND bounds[2] = {{4, 0}, {1000, 0}};
             SafeArrayPtr array(SafeArrayCreate(VT_UI1, 2, bounds));
             return ReadInto(f, array.Get(), VARIANT_FALSE);
         },
         After::kContinue, S_OK, nullptr},
        {"ReadVideoFast into an array one row short", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             LONG w = 0, h = 0;
             f->get_videoWidth(&w);
             f->get_videoHeight(&h);
             // The right number of dimensions and the right row length, but w * 4 bytes too few.
             // Accepting it would mean writing the last row past the end of the array.
             SafeArrayPtr array = Picture(w, h - 1);
             return ReadInto(f, array.Get(), VARIANT_FALSE);
         },
         After::kContinue, S_OK, nullptr},
        {"ReadVideoFast without a descriptor", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return ReadInto(f, nullptr, VARIANT_FALSE); }, After::kContinue,
         S_OK, nullptr},
        {"ReadVideoFast without a result", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             LONG w = 0, h = 0;
             f->get_videoWidth(&w);
             f->get_videoHeight(&h);
             // The array is a valid one for this movie, which leaves the missing result pointer as
             // the reason for E_POINTER.
             SafeArrayPtr array = Picture(w, h);
             return f->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), nullptr);
         },
         After::kContinue, E_POINTER, nullptr},
        // Late-bound calls refused for their arguments: nothing read, nothing moved.
        {"ReadVideo late-bound into a reference to a number", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // A correct by-reference argument of the wrong type: the member needs somewhere to
             // put an array, and this refers to a LONG.
             LONG n = 0;
             return Late(f, kDispReadVideo, {Reference(VT_I4, &n)});
         },
         After::kContinue, DISP_E_TYPEMISMATCH, nullptr},
        {"ReadAudio late-bound into a reference to a string", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             BSTR text = nullptr;
             // The count is valid, so the refusal is about the second argument. The string stays
             // null and there is nothing to free.
             return Late(f, kDispReadAudio, {Number(1000), Reference(VT_BSTR, &text)});
         },
         After::kContinue, DISP_E_TYPEMISMATCH, nullptr},
        {"ReadAudio late-bound into a null reference to an array", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // Here the type is right and the pointer is null. The reading members that return an
             // array refuse this with a type mismatch, while ReadVideoFast below is expected to
             // answer S_OK for the same kind of argument.
             return Late(f, kDispReadAudio, {Number(1000), Reference(VT_ARRAY | VT_I2, nullptr)});
         },
         After::kContinue, DISP_E_TYPEMISMATCH, nullptr},
        {"ReadVideoFast late-bound without its argument", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Late(f, kDispReadVideoFast, {}); }, After::kContinue,
         DISP_E_BADPARAMCOUNT, nullptr},
        {"ReadVideoFast late-bound with named arguments and no identifiers",
         Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // The size need not match the movie: the call is expected to be refused for its named
             // argument, before the array matters.
             SafeArrayPtr array = Picture(160, 120);
             return Late(f, kDispReadVideoFast, {ArrayArgument(array.Get(), VT_UI1)},
                         DISPATCH_METHOD, 1);
         },
         After::kContinue, E_INVALIDARG, nullptr},
        {"ReadVideoFast late-bound into a null reference to an array", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // ReadVideoFast reports a bad array through its result, so the HRESULT is S_OK.
             // Late() drops that result, and the proof that nothing was read is the observation
             // that follows.
             return Late(f, kDispReadVideoFast, {Reference(VT_ARRAY | VT_UI1, nullptr)});
         },
         After::kContinue, S_OK, nullptr},
        {"ReadVideoFast late-bound into VARIANTs of the picture's shape", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             LONG w = 0, h = 0;
             f->get_videoWidth(&w);
             f->get_videoHeight(&h);
             // The bounds are exactly those of a picture of this movie. The element type is the
             // one thing wrong.
             SAFEARRAYBOUND bounds[3] = {
                 {4, 0}, {static_cast<ULONG>(w), 0}, {static_cast<ULONG>(h), 0}};
             SafeArrayPtr array(SafeArrayCreate(VT_VARIANT, 3, bounds));
             return Late(f, kDispReadVideoFast, {ArrayArgument(array.Get(), VT_VARIANT)});
         },
         After::kContinue, S_OK, nullptr},
        {"ReadVideoFast into a picture array without its data", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return ReadIntoAltered(f, Altered::kNoData); }, After::kContinue,
         S_OK, nullptr},
        {"ReadVideoFast into a picture array of 2-byte elements", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return ReadIntoAltered(f, Altered::kTwoByteElements); },
         After::kContinue, S_OK, nullptr},
        {"SeekToFrame late-bound to a number past any long", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             // 1e400 is beyond the largest double (about 1.8e308), so the text cannot be converted
             // to a number at all, let alone to a LONG.
             Bstr text = Bstr::FromUtf8("1e400");
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_BSTR;
             // The VARIANT borrows the string from the Bstr above, which frees it. Clearing the
             // VARIANT as well would free it twice.
             v.bstrVal = text.Get();
             return Late(f, kDispSeekToFrame, {v});
         },
         After::kContinue, DISP_E_TYPEMISMATCH, nullptr},
        {"SeekToFrame late-bound with a null reference", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Late(f, kDispSeekToFrame, {Reference(VT_I4, nullptr)}); },
         After::kContinue, DISP_E_TYPEMISMATCH, nullptr},
        {"A put of the read-only videoWidth", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             return Late(f, kDispVideoWidth, {Number(64)}, DISPATCH_PROPERTYPUT);
         },
         After::kContinue, DISP_E_MEMBERNOTFOUND, nullptr},
        {"Invoke of an identifier of no member", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) { return Late(f, 0x7FFF0001, {Number(1)}); }, After::kContinue,
         DISP_E_MEMBERNOTFOUND, nullptr},
    };
    return cases;
}

// Moves an open movie three frames on. The results are not checked here; the test checks that the
// observation from this point differs from the one taken at the start.
void ThreeFrames(IQuickTimeFile* file) {
    LONG w = 0, h = 0;
    file->get_videoWidth(&w);
    file->get_videoHeight(&h);
    SafeArrayPtr array = Picture(w, h);
    for (int i = 0; i < 3; ++i) {
        VARIANT_BOOL result = VARIANT_FALSE;
        file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result);
    }
}

// The object as the case leaves it before its failure: nothing open, or the movie open with
// three frames read.
ComPtr<IQuickTimeFile> Prepared(Before before, const std::string& movie) {
    // An object that could not be made comes back as an empty pointer, with no call made on it.
    // With kNothingOpen the movie argument is not used.
    ComPtr<IQuickTimeFile> file = NewFile();
    if (file && before == Before::kThreeFramesRead) {
        // EXPECT rather than ASSERT, because the fatal checks of GoogleTest return without a value
        // and cannot be used in a function that returns one.
        EXPECT_EQ(Open(file.Get(), movie), S_OK) << movie;
        ThreeFrames(file.Get());
    }
    return file;
}

// Runs the whole table once for each movie. The parameter is the movie's file name within the
// "reading" fixtures.
class ErrorRecovery : public testing::TestWithParam<const char*> {};

TEST_P(ErrorRecovery, EveryFailureLeavesTheObjectAsIfItHadNotHappened) {
    const std::string movie = Fixture(GetParam());
    ComPtr<IQuickTimeFile> reference = Prepared(Before::kNothingOpen, movie);
    ASSERT_TRUE(reference);
    ASSERT_EQ(Open(reference.Get(), movie), S_OK) << movie << " (made by reading_fixtures)";
    // The two reference strings come from objects that saw no failure: this one from the start of
    // the movie, the next from three frames in. Cases that reopen are held to the first, cases
    // that continue to the second.
    const std::string fromOpen = Observe(reference.Get());
    reference = Prepared(Before::kThreeFramesRead, movie);
    const std::string fromThree = Observe(reference.Get());
    // If the two were equal, the observation would not show the position, and a case that lost its
    // place would pass unnoticed.
    ASSERT_NE(fromOpen, fromThree);

    for (const FailureCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        ComPtr<IQuickTimeFile> file = Prepared(c.before, movie);
        ASSERT_TRUE(file);
        // Removes any error object an earlier call left on this thread, so the text checked below
        // can only come from this case's failure.
        SetErrorInfo(0, nullptr);
        const HRESULT hr = c.fail(file.Get());
        EXPECT_EQ(hr, c.expected);
        // The text has to be read before the movie is opened again, since later calls may replace
        // the error object. A null text means the case makes no claim about it.
        if (c.text) {
            EXPECT_EQ(ErrorText(), c.text);
        }
        if (c.after == After::kReopen) {
            // Opens on the same object, without closing it first: a failure has to leave it ready
            // for this call.
            EXPECT_EQ(Open(file.Get(), movie), S_OK);
            EXPECT_EQ(Observe(file.Get()), fromOpen);
        } else {
            EXPECT_EQ(Observe(file.Get()), fromThree);
        }
        file->CloseFile();
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, ErrorRecovery,
                         testing::Values("mp4v_aac.mov", "mjpeg_s16le.mov", "svq1_s16be.mov"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the extension is cut off: "mp4v_aac.mov" becomes
                             // "mp4v_aac".
                             return name.substr(0, name.find('.'));
                         });

// Writing. Each case fails one writing call (before a movie, or in the middle of one) and then
// writes the movie on the same object; that movie must be the one a fresh object writes, byte for
// byte but for the creation and modification times of its headers.
using Bytes = std::vector<std::uint8_t>;

std::string Scratch(const std::string& name) {
    return BuildDir() + "/fixtures/error-recovery-" + name;
}

Bytes FileBytes(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    // A file that cannot be opened gives no bytes. The test's size check on the reference keeps
    // two missing files from passing as equal movies.
    if (!in) return bytes;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(in);
    return bytes;
}

// The movie's bytes with the times of "mvhd", "tkhd" and "mdhd" (version 0) set to zero.
Bytes WithoutTimes(Bytes movie) {
    for (const char* type : {"mvhd", "tkhd", "mdhd"}) {
        // Looks at every offset instead of walking the atoms, so nesting does not matter. It
        // starts at 4 because a size field precedes the type. The 16 bytes required are the type,
        // the version with its flags, and two 4-byte times.
        for (std::size_t at = 4; at + 16 <= movie.size(); ++at) {
            // The byte after the type is the version. Version 1 headers have 8-byte times in
            // another layout and are passed over.
            if (std::memcmp(movie.data() + at, type, 4) != 0 || movie[at + 4] != 0) continue;
            // For an atom starting at 1000 the type is at 1004, the version at 1008, and the
            // creation and modification times fill 1012 to 1019.
            std::memset(movie.data() + at + 8, 0, 8);
        }
    }
    return movie;
}

constexpr LONG kWidth = 96, kHeight = 64;

// Sets both tracks' formats, which has to happen before CreateFile. At 22050 samples a second and
// 25 pictures a second, each picture goes with 22050 / 25 = 882 samples, the length WriteSound()
// uses.
void SetFormats(IQuickTimeFile* file) {
    file->put_hasVideo(VARIANT_TRUE);
    file->put_hasAudio(VARIANT_TRUE);
    EXPECT_EQ(file->SetQTVideoFormat(kWidth, kHeight, 25, 3), S_OK);
    EXPECT_EQ(file->SetQTAudioFormat(22050, 1, 9), S_OK);
}

HRESULT Create(IQuickTimeFile* file, const std::string& path) {
    Bstr name = Bstr::FromUtf8(path);
    return file->CreateFile(name.Get());
}

// Picture n: a moving gradient, and 40 ms of a tone.
HRESULT WritePicture(IQuickTimeFile* file, int n) {
    SafeArrayPtr array = Picture(kWidth, kHeight);
    {
        // The inner block ends the access to the data before the array is handed to the object.
        SafeArrayData data(array.Get());
        auto* p = data.As<std::uint8_t>();
        // Twice the column, plus the row, plus 7 for each picture, plus the channel, modulo 256.
        // Byte 390 is channel 2 of pixel 97, at column 1 and row 1, so in picture 1 it is 2 + 1 +
        // 7 + 2 = 12. The term in n makes successive pictures differ, so a lost or repeated one
        // changes the movie.
        for (LONG i = 0; i < kWidth * kHeight * 4; ++i)
            p[i] = static_cast<std::uint8_t>(i / 4 % kWidth * 2 + i / 4 / kWidth + n * 7 + i % 4);
    }
    // WriteVideo takes the address of an array pointer, so a plain variable is needed. The
    // SafeArrayPtr still owns the array and frees it.
    SAFEARRAY* raw = array.Get();
    return file->WriteVideo(&raw);
}

HRESULT WriteSound(IQuickTimeFile* file, int n) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, 882));
    {
        SafeArrayData data(array.Get());
        auto* s = data.As<std::int16_t>();
        // n * 882 + i is the sample's index in the whole movie, so the wave runs on across pieces.
        // It climbs from -15000 to 49 * 600 - 15000 = 14400 every 50 samples, within 16 bits.
        // Piece 1 starts at 882 % 50 = 32, which gives 4200.
        for (int i = 0; i < 882; ++i)
            s[i] = static_cast<std::int16_t>(((n * 882 + i) % 50) * 600 - 15000);
    }
    SAFEARRAY* raw = array.Get();
    return file->WriteAudio(&raw);
}

// Writes pictures from up to but not including to, each followed by its sound. Splitting the range
// gives the same calls in the same order: 0 to 4 and then 4 to 8 is the same as 0 to 8.
void WriteFrames(IQuickTimeFile* file, int from, int to) {
    for (int n = from; n < to; ++n) {
        EXPECT_EQ(WritePicture(file, n), S_OK);
        EXPECT_EQ(WriteSound(file, n), S_OK);
    }
}

constexpr int kFrames = 8;

// The reference: formats, CreateFile, kFrames pictures and pieces of sound, CloseFile.
void WriteMovie(IQuickTimeFile* file, const std::string& path) {
    // Sets the formats again even if a case has already done so, which replaces whatever format a
    // failed case left behind.
    SetFormats(file);
    ASSERT_EQ(Create(file, path), S_OK);
    WriteFrames(file, 0, kFrames);
    // The file is compared only after this call, which has to finish it. A failed ASSERT leaves
    // this function but not the test; the byte comparison in the caller then shows the broken
    // movie.
    ASSERT_EQ(file->CloseFile(), S_OK);
}

// Whether the failing call meets a new object, which then writes the whole movie, or one that has
// already written half of it and has to go on with the rest.
enum class When { kBeforeTheMovie, kInTheMiddle };

// A row of the writing table. There is no counterpart to After: whatever failed, the finished file
// has to equal the reference.
struct WritingFailure {
    const char* what;
    When when;
    std::function<HRESULT(IQuickTimeFile*)> fail;
    HRESULT expected;
    const char* text;
};

constexpr HRESULT kInvalidArgument = E_INVALIDARG;

HRESULT WriteArray(IQuickTimeFile* file, SAFEARRAY* array, bool video) {
    // The address passed is that of this function's own parameter. A null array therefore arrives
    // as a valid pointer to a null array, not as a null pointer.
    return video ? file->WriteVideo(&array) : file->WriteAudio(&array);
}

// A one-dimensional array of VARIANTs holding count numbers (VT_I4), as a script makes; value at
// index at.
SafeArrayPtr VariantNumbers(ULONG count, std::size_t at = 0, LONG value = 0) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_VARIANT, 0, count));
    SafeArrayData data(array.Get());
    for (ULONG i = 0; i < count; ++i) {
        // A new array of VARIANTs is zeroed, which makes each element VT_EMPTY, so type and value
        // can be set directly without clearing anything first.
        data.As<VARIANT>()[i].vt = VT_I4;
        // The filler runs from 0 to 199, valid both as a byte and as a 16-bit sample, so value is
        // the one element that can be out of range. The default arguments put 0 at index 0, which
        // is what the filler has there anyway.
        data.As<VARIANT>()[i].lVal = i == at ? value : static_cast<LONG>(i % 200);
    }
    return array;
}

// A late-bound call of member with one argument.
HRESULT InvokeWith(IQuickTimeFile* file, DISPID member, VARIANT arg) {
    // Unlike Late(), this asks for neither a result nor an argument error, so it also covers a
    // host that passes null for both. The argument stays the caller's.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    return file->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

const std::vector<WritingFailure>& WritingFailures() {
    static const std::vector<WritingFailure> cases = {
        {"CreateFile in a missing folder", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) {
             // Valid formats come first, so the path is the one thing left for CreateFile to
             // refuse.
             SetFormats(f);
             return Create(f, BuildDir() + "/no-such-folder/movie.mov");
         },
         kFileError, "File format error."},
        {"CreateFile of a folder", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) {
             SetFormats(f);
             return Create(f, BuildDir() + "/fixtures");
         },
         kFileError, "File format error."},
        {"CreateFile with a null name", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) {
             SetFormats(f);
             return f->CreateFile(nullptr);
         },
         kFileError, "File format error."},
        {"CreateFile in a format no encoder writes", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) {
             SetFormats(f);
             // Replaces the format just set. The number itself is accepted here, and the refusal
             // is expected only when CreateFile looks for an encoder.
             EXPECT_EQ(f->SetQTVideoFormat(kWidth, kHeight, 25, 7), S_OK);  // Sorenson Video 3
             return Create(f, Scratch("unsupported.mov"));
         },
         kVideoUnsupported, "Video format unsupported."},
        {"SetQTVideoFormat of a picture too small", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) { return f->SetQTVideoFormat(2, 2, 25, 3); }, kInvalidArgument,
         "Invalid argument."},
        {"SetQTAudioFormat of no channels", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) { return f->SetQTAudioFormat(22050, 0, 9); }, kInvalidArgument,
         "Invalid argument."},
        // Writing with nothing open does nothing.
        {"WriteVideo with nothing open", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) { return WritePicture(f, 3); }, S_OK, nullptr},
        {"WriteAudio with nothing open", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) { return WriteSound(f, 3); }, S_OK, nullptr},
        // Arrays refused in the middle of a movie: nothing is written, nothing moves.
        {"WriteVideo of an array of two dimensions", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             // 4 * 6144 = 24576 bytes, exactly the size of a picture, so the number of dimensions
             // is what has to be refused.
             SAFEARRAYBOUND bounds[2] = {{4, 0}, {kWidth * kHeight, 0}};
             SafeArrayPtr array(SafeArrayCreate(VT_UI1, 2, bounds));
             return WriteArray(f, array.Get(), true);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteVideo of three bytes a pixel", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SAFEARRAYBOUND bounds[3] = {{3, 0}, {kWidth, 0}, {kHeight, 0}};
             SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
             return WriteArray(f, array.Get(), true);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteVideo without an array", When::kInTheMiddle,
         [](IQuickTimeFile* f) { return WriteArray(f, nullptr, true); }, kInvalidArgument,
         "Invalid argument."},
        {"WriteAudio of bytes", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             // 1764 bytes are as many as 882 samples of 16 bits. The size matches a piece of sound
             // and the element type does not.
             SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, 1764));
             return WriteArray(f, array.Get(), false);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteAudio of a matrix", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SAFEARRAYBOUND bounds[2] = {{2, 0}, {882, 0}};
             SafeArrayPtr array(SafeArrayCreate(VT_I2, 2, bounds));
             return WriteArray(f, array.Get(), false);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteAudio without an array", When::kInTheMiddle,
         [](IQuickTimeFile* f) { return WriteArray(f, nullptr, false); }, kInvalidArgument,
         "Invalid argument."},
        // Scripts' arrays: of VARIANTs (VBScript's), and objects (JScript's).
        {"WriteVideo of numbers with nothing open", When::kBeforeTheMovie,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array = VariantNumbers(kWidth * kHeight * 4);
             return WriteArray(f, array.Get(), true);
         },
         S_OK, nullptr},
        {"WriteVideo of numbers with one of 256", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             // 256 is the first value that no longer fits a byte. Cutting it to 8 bits would store
             // 0 and hide the mistake.
             SafeArrayPtr array = VariantNumbers(kWidth * kHeight * 4, 77, 256);
             return WriteArray(f, array.Get(), true);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteVideo of numbers one short", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             // 24575 valid numbers, one less than a 96 by 64 picture needs.
             SafeArrayPtr array = VariantNumbers(kWidth * kHeight * 4 - 1);
             return WriteArray(f, array.Get(), true);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteVideoFast of numbers with one of -1", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array = VariantNumbers(kWidth * kHeight * 4, 0, -1);
             // The Fast form takes the array descriptor itself, passed as a BYTE pointer, not a
             // pointer to the pixels.
             return f->WriteVideoFast(reinterpret_cast<BYTE*>(array.Get()));
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteAudio of numbers with one of 32768", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             // 32768 is one above the largest 16-bit sample and stands at the last index. The 881
             // valid samples before it must not reach the movie, or the file would differ from the
             // reference.
             SafeArrayPtr array = VariantNumbers(882, 881, 32768);
             return WriteArray(f, array.Get(), false);
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteVideo late-bound of an object that is no array", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             VARIANT object;
             VariantInit(&object);
             object.vt = VT_DISPATCH;
             // The file object itself serves as an object that is no array. The VARIANT takes no
             // reference of its own, so it must not be cleared.
             object.pdispVal = f;
             return InvokeWith(f, kDispWriteVideo, object);
         },
         DISP_E_TYPEMISMATCH, nullptr},
        {"WriteAudio late-bound of numbers by reference with one of -32769", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array = VariantNumbers(882, 5, -32769);
             VARIANT variable;
             VariantInit(&variable);
             variable.vt = VT_ARRAY | VT_VARIANT;
             variable.parray = array.Get();
             VARIANT reference;
             VariantInit(&reference);
             // A script variable passed by reference: the argument points to a VARIANT, which in
             // turn holds the array of VARIANTs. Both levels have to be followed to reach the
             // value -32769, one below the smallest 16-bit sample.
             reference.vt = VT_BYREF | VT_VARIANT;
             reference.pvarVal = &variable;
             // Failures inside the member come back from Invoke as DISP_E_EXCEPTION. As no
             // EXCEPINFO is passed, the text is looked for in the thread's error object.
             return InvokeWith(f, kDispWriteAudio, reference);
         },
         DISP_E_EXCEPTION, "Invalid argument."},
        // Late-bound arguments of other forms.
        {"WriteVideo late-bound of a reference to a number", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             LONG n = 0;
             return Late(f, kDispWriteVideo, {Reference(VT_I4, &n)});
         },
         DISP_E_TYPEMISMATCH, nullptr},
        {"WriteVideo late-bound without its argument", When::kInTheMiddle,
         [](IQuickTimeFile* f) { return Late(f, kDispWriteVideo, {}); }, DISP_E_BADPARAMCOUNT,
         nullptr},
        {"WriteVideoFast late-bound of a null reference to an array", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             return Late(f, kDispWriteVideoFast, {Reference(VT_ARRAY | VT_UI1, nullptr)});
         },
         DISP_E_EXCEPTION, "Invalid argument."},
        {"WriteVideo late-bound of VARIANTs holding text", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array = VariantNumbers(kWidth * kHeight * 4);
             {
                 SafeArrayData data(array.Get());
                 VARIANT& v = data.As<VARIANT>()[9];
                 v.vt = VT_BSTR;
                 // The element now owns this string, and destroying the array frees it along with
                 // the other elements.
                 v.bstrVal = SysAllocStringLen(nullptr, 3);
             }
             return Late(f, kDispWriteVideo, {ArrayArgument(array.Get(), VT_VARIANT)});
         },
         DISP_E_EXCEPTION, "Invalid argument."},
        {"WriteVideo of a picture array without its data", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array = Picture(kWidth, kHeight);
             // Takes the data pointer out and leaves null in its place. It is put back after the
             // call, before the SafeArrayPtr frees the array, since otherwise the block would
             // leak.
             void* data = std::exchange(array.Get()->pvData, nullptr);
             const HRESULT hr = WriteArray(f, array.Get(), true);
             array.Get()->pvData = data;
             return hr;
         },
         kInvalidArgument, "Invalid argument."},
        {"WriteAudio of sound whose elements are declared one byte", When::kInTheMiddle,
         [](IQuickTimeFile* f) {
             SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, 882));
             // The array still calls itself one of 16-bit integers and still counts 882 elements,
             // but its declared size drops from 1764 bytes to 882. The true size is restored
             // before the array is freed.
             array.Get()->cbElements = 1;
             const HRESULT hr = WriteArray(f, array.Get(), false);
             array.Get()->cbElements = 2;
             return hr;
         },
         kInvalidArgument, "Invalid argument."},
    };
    return cases;
}

TEST(WritingErrorRecovery, EveryFailureLeavesTheObjectAsIfItHadNotHappened) {
    const std::string reference = Scratch("reference.mov");
    ComPtr<IQuickTimeFile> fresh = NewFile();
    ASSERT_TRUE(fresh);
    WriteMovie(fresh.Get(), reference);
    const Bytes expected = WithoutTimes(FileBytes(reference));
    // Guards the comparisons below: a reference that could not be written or read would be empty,
    // and an empty result would then match it.
    ASSERT_GT(expected.size(), 1000u);
    // A second movie on the same object is the same movie: the comparison below can hold.
    const std::string second = Scratch("second.mov");
    WriteMovie(fresh.Get(), second);
    ASSERT_EQ(WithoutTimes(FileBytes(second)), expected) << "two movies of one object differ";

    for (const WritingFailure& c : WritingFailures()) {
        SCOPED_TRACE(c.what);
        const std::string path = Scratch("after-failure.mov");
        // Removes any earlier file of this name, so that a case which writes nothing cannot pass
        // by comparing an older movie.
        std::remove(path.c_str());
        ComPtr<IQuickTimeFile> file = NewFile();
        ASSERT_TRUE(file);
        SetErrorInfo(0, nullptr);
        HRESULT hr = S_OK;
        std::string text;
        if (c.when == When::kBeforeTheMovie) {
            hr = c.fail(file.Get());
            // Read at once, because taking the error object clears it and the writing calls that
            // follow may set another.
            text = ErrorText();
            WriteMovie(file.Get(), path);
        } else {
            SetFormats(file.Get());
            ASSERT_EQ(Create(file.Get(), path), S_OK);
            // Pictures 0 to 3 go in before the failure and 4 to 7 after it. Had the refused call
            // written anything or moved the position, the file would no longer match the reference
            // of eight.
            WriteFrames(file.Get(), 0, kFrames / 2);
            hr = c.fail(file.Get());
            text = ErrorText();
            WriteFrames(file.Get(), kFrames / 2, kFrames);
            EXPECT_EQ(file->CloseFile(), S_OK);
        }
        EXPECT_EQ(hr, c.expected);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        // The real check of each case: apart from the header times, the file must equal the one
        // written without a failure.
        EXPECT_EQ(WithoutTimes(FileBytes(path)), expected);
        std::remove(path.c_str());
    }
    // The file of the unsupported format is removed too, in case CreateFile left one behind before
    // refusing.
    for (const std::string& p : {reference, second, Scratch("unsupported.mov")})
        std::remove(p.c_str());
}

}  // namespace
}  // namespace zep::test
