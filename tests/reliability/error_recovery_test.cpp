// Every error leaves the object usable: after a failed OpenFile, ReadVideoFast, SeekToFrame (and
// the other reading calls that fail the same ways), the calls that follow behave exactly as on an
// object that never saw the failure: the same properties, the same pictures byte for byte, the same
// sound, the same seeks. One table over the component's error texts, each case run on a movie
// decoded by the codec components ("mp4v") and on one decoded through the QuickTime services.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "shared_media.h"

namespace zep::test {
namespace {

std::string Fixture(const std::string& name) {
    return BuildDir() + "/fixtures/reading/" + name;
}

ComPtr<IQuickTimeFile> NewFile() {
    ComPtr<IQuickTimeFile> file;
    if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) file.Reset();
    return file;
}

HRESULT Open(IQuickTimeFile* file, const std::string& path) {
    Bstr name = Bstr::FromUtf8(path);
    return file->OpenFile(name.Get());
}

std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "";
    BSTR description = nullptr;
    if (FAILED(info->GetDescription(&description))) return "";
    return Bstr::Adopt(description).ToUtf8();
}

SafeArrayPtr Picture(LONG width, LONG height) {
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    return SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
}

// What a host sees of the object from here on: properties, four pictures at the track size with
// their positions, a piece of sound, a seek and two pictures after it, one picture at another
// size. Two objects that behaved alike give equal strings.
std::string Observe(IQuickTimeFile* file) {
    std::string seen;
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
        if (w <= 0 || h <= 0) return;
        SafeArrayPtr array = Picture(w, h);
        for (int i = 0; i < count; ++i) {
            VARIANT_BOOL result = VARIANT_FALSE;
            const HRESULT hr = file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result);
            number("at", &IQuickTimeFile::get_videoCurrentFrame);
            SafeArrayData data(array.Get());
            const auto* p = data.As<std::uint8_t>();
            std::uint64_t hash = 1469598103934665603ull;
            for (std::size_t b = 0; p && b < std::size_t(w) * h * 4; ++b)
                hash = (hash ^ p[b]) * 1099511628211ull;
            seen += "read=" + std::to_string(hr) + "/" + std::to_string(result) + "/" +
                    std::to_string(hash) + " ";
        }
    };
    pictures(width, height, 4);
    SafeArrayPtr sound;
    const HRESULT audio = file->ReadAudio(3000, sound.Put());
    std::uint64_t hash = 0;
    if (SafeArrayData data(sound.Get()); data.Get()) {
        const auto* s = data.As<std::int16_t>();
        for (unsigned long long i = 0; i < SafeArrayElementCount(sound.Get()); ++i)
            hash = hash * 31 + static_cast<std::uint16_t>(s[i]);
    }
    seen += "audio=" + std::to_string(audio) + "/" +
            std::to_string(SafeArrayElementCount(sound.Get())) + "/" + std::to_string(hash) + " ";
    seen += "seek=" + std::to_string(file->SeekToFrame(12)) + " ";
    pictures(width, height, 2);
    if (file->SetVideoArrayFormat(57, 31, 25) == S_OK) pictures(57, 31, 1);
    return seen;
}

enum class Before { kNothingOpen, kThreeFramesRead };
// What the failure leaves: nothing open (the case continues by opening the movie again), or the
// movie open where it stood.
enum class After { kReopen, kContinue };

struct FailureCase {
    const char* what;
    Before before;
    std::function<HRESULT(IQuickTimeFile*)> fail;
    After after;
    HRESULT expected;
    const char* text;  // the error object's text; null when the call fails with no error object
                       // (E_POINTER) or reports its failure through Result
};

constexpr HRESULT kFileError = static_cast<HRESULT>(0x80040303);
constexpr HRESULT kVideoUnsupported = static_cast<HRESULT>(0x80040305);
constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x8004030A);

HRESULT ReadInto(IQuickTimeFile* file, SAFEARRAY* array, VARIANT_BOOL expectedResult) {
    VARIANT_BOOL result = 7;
    const HRESULT hr = file->ReadVideoFast(reinterpret_cast<BYTE*>(array), &result);
    EXPECT_EQ(result, expectedResult);
    return hr;
}

const std::vector<FailureCase>& Cases() {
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
             return Open(f, BuildDir() + "/fixtures/component/mov_aac_only.mov");
         },
         After::kReopen, kVideoUnsupported, "Video format unsupported."},
        // Calls that need an open movie.
        {"SeekToFrame with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) { return f->SeekToFrame(5); }, After::kReopen, kInvalidOperation,
         "Invalid operation."},
        {"Seek after CloseFile", Before::kThreeFramesRead,
         [](IQuickTimeFile* f) {
             f->CloseFile();
             return f->Seek(400);
         },
         After::kReopen, kInvalidOperation, "Invalid operation."},
        {"SeekToSample with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) { return f->SeekToSample(5000); }, After::kReopen, kInvalidOperation,
         "Invalid operation."},
        {"ReadVideoFast with nothing open", Before::kNothingOpen,
         [](IQuickTimeFile* f) {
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
             SafeArrayPtr array = Picture(w, h);
             return f->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), nullptr);
         },
         After::kContinue, E_POINTER, nullptr},
    };
    return cases;
}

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
    ComPtr<IQuickTimeFile> file = NewFile();
    if (file && before == Before::kThreeFramesRead) {
        EXPECT_EQ(Open(file.Get(), movie), S_OK) << movie;
        ThreeFrames(file.Get());
    }
    return file;
}

class ErrorRecovery : public testing::TestWithParam<const char*> {};

TEST_P(ErrorRecovery, EveryFailureLeavesTheObjectAsIfItHadNotHappened) {
    const std::string movie = Fixture(GetParam());
    ComPtr<IQuickTimeFile> reference = Prepared(Before::kNothingOpen, movie);
    ASSERT_TRUE(reference);
    ASSERT_EQ(Open(reference.Get(), movie), S_OK) << movie << " (made by reading_fixtures)";
    const std::string fromOpen = Observe(reference.Get());
    reference = Prepared(Before::kThreeFramesRead, movie);
    const std::string fromThree = Observe(reference.Get());
    ASSERT_NE(fromOpen, fromThree);

    for (const FailureCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        ComPtr<IQuickTimeFile> file = Prepared(c.before, movie);
        ASSERT_TRUE(file);
        SetErrorInfo(0, nullptr);
        const HRESULT hr = c.fail(file.Get());
        EXPECT_EQ(hr, c.expected);
        if (c.text) {
            EXPECT_EQ(ErrorText(), c.text);
        }
        if (c.after == After::kReopen) {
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
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace zep::test
