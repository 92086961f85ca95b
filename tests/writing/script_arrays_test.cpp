// Writing late-bound with the arrays scripts pass: VBScript's arrays of VARIANTs (by value and by
// reference), the VARIANT arrays ReadVideo and ReadAudio hand a by-value caller passed straight
// back, and JScript arrays (a small IDispatch with "length" and members "0", "1", ... as JScript's
// array objects answer). Every written movie (TIFF pictures, PCM sound) is read back exactly, and
// by ffprobe on Linux; values out of range and lengths that do not fit are refused whole.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "component/dispatch_members.h"
#include "platform/variant.h"
#include "writing_support.h"

namespace zep::test {
namespace {

// A JScript array: "length" and the members "0" to "length - 1" as property gets, integers as
// VT_I4 and other numbers as VT_R8, as JScript hands them out.
class ScriptArray final : public IDispatch {
  public:
    explicit ScriptArray(std::vector<double> values) : values_(std::move(values)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (std::memcmp(&iid, &IID_IUnknown, sizeof iid) == 0 ||
            std::memcmp(&iid, &IID_IDispatch, sizeof iid) == 0) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (count != 1) return DISP_E_UNKNOWNNAME;
        std::string name;
        for (const OLECHAR* c = names[0]; *c; ++c)
            name += static_cast<char>(*c);
        if (name == "length") {
            ids[0] = kLength;
            return S_OK;
        }
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            return DISP_E_UNKNOWNNAME;
        ids[0] = static_cast<DISPID>(std::stol(name));
        return ++lookups_, S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        if (id == kLength) {
            result->vt = VT_I4;
            result->lVal = claimedLength_ >= 0 ? claimedLength_ : static_cast<LONG>(values_.size());
            return S_OK;
        }
        if (id < 0 || static_cast<std::size_t>(id) >= values_.size()) {
            return S_OK;  // JScript: undefined (VT_EMPTY)
        }
        const double v = values_[static_cast<std::size_t>(id)];
        if (v == std::floor(v)) {
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(v);
        } else {
            result->vt = VT_R8;
            result->dblVal = v;
        }
        return S_OK;
    }
    void ClaimLength(LONG length) { claimedLength_ = length; }

  private:
    static constexpr DISPID kLength = 0x40000000;
    std::vector<double> values_;
    ULONG references_ = 1;
    LONG claimedLength_ = -1;
    int lookups_ = 0;
};

// A one-dimensional array of VARIANTs holding values as VBScript's integers (VT_I2 where they fit,
// VT_I4 otherwise), as VBScript's Dim a(n) filled with numbers is.
SafeArrayPtr VariantArray(const std::vector<double>& values) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size())));
    SafeArrayData data(array.Get());
    for (std::size_t i = 0; i < values.size(); ++i) {
        VARIANT& v = data.As<VARIANT>()[i];
        if (values[i] >= -32768 && values[i] <= 32767 && values[i] == std::floor(values[i])) {
            v.vt = VT_I2;
            v.iVal = static_cast<SHORT>(values[i]);
        } else {
            v.vt = VT_R8;
            v.dblVal = values[i];
        }
    }
    return array;
}

std::vector<double> Numbers(const std::uint8_t* bytes, std::size_t count) {
    return std::vector<double>(bytes, bytes + count);
}
std::vector<double> Numbers(const std::int16_t* samples, std::size_t count) {
    return std::vector<double>(samples, samples + count);
}

// A late-bound method call of one argument, passed as arg; the result, if any, in result.
HRESULT Invoke(IQuickTimeFile* file, DISPID id, VARIANT arg, VARIANT* result = nullptr) {
    DISPPARAMS params{&arg, nullptr, 1, 0};
    return file->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}
VARIANT ArrayArg(SAFEARRAY* array) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}
VARIANT ObjectArg(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}
// VBScript passes a variable by reference: a reference to the VARIANT that holds the array.
VARIANT ByReference(VARIANT* variable) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = variable;
    return v;
}

ComPtr<IQuickTimeFile> NewWriter(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    if (!file) return file;
    Bstr name = Bstr::FromUtf8(path);
    if (file->put_hasVideo(VARIANT_TRUE) != S_OK || file->put_hasAudio(VARIANT_TRUE) != S_OK ||
        file->SetQTVideoFormat(kSourceWidth, kSourceHeight, kSourceRate, 1) != S_OK ||
        file->SetQTAudioFormat(44100, 2, 1) != S_OK || file->CreateFile(name.Get()) != S_OK ||
        file->SetVideoArrayFormat(kSourceWidth, kSourceHeight, kSourceRate) != S_OK) {
        ADD_FAILURE() << "cannot create " << path << ": " << LastErrorText();
        file.Reset();
    }
    return file;
}

constexpr std::size_t kPictureBytes = std::size_t(kSourceWidth) * kSourceHeight * 4;
constexpr std::size_t kSoundPerPicture = 1764 * 2;

// The written movie read back through the component: every picture and all sound, exactly.
void ExpectMovie(const std::string& path, const std::vector<Bytes>& pictures,
                 const Samples& sound) {
    ComPtr<IQuickTimeFile> file = OpenMovie(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoFramesCount),
              static_cast<LONG>(pictures.size()));
    Bytes picture;
    for (std::size_t f = 0; f < pictures.size(); ++f) {
        ASSERT_TRUE(ReadFrame(file.Get(), kSourceWidth, kSourceHeight, picture)) << f;
        EXPECT_TRUE(picture == pictures[f]) << path << " picture " << f;
    }
    const Samples read = ReadAllAudio(file.Get(), 4096);
    EXPECT_TRUE(read == sound) << path << ": " << read.size() << " values, " << sound.size()
                               << " written";
#ifndef _WIN32
    // ffprobe counts the same pictures and sound.
    const std::string command =
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,nb_read_frames,duration_ts -of csv=p=0 '" +
        path + "'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    // One line a stream: codec_type,duration_ts,nb_read_frames.
    std::string video, audio;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.starts_with("video,")) video = line;
        if (line.starts_with("audio,")) audio = line;
        at = end + 1;
    }
    // Built by appending: GCC 12 at -O3 warns of an overlap in "," + std::to_string(...).
    std::string frames = ",";
    frames.append(std::to_string(pictures.size()));
    std::string samples = "audio,";
    samples.append(std::to_string(sound.size() / 2)).append(",");
    EXPECT_TRUE(video.ends_with(frames)) << path << ": " << text;
    EXPECT_TRUE(audio.starts_with(samples)) << path << ": " << text;
#endif
}

class ScriptArrays : public ::testing::Test {
  protected:
    void SetUp() override {
        pictures_ = SourcePictures();
        sound_ = ReadSamples(WritingFixture("source.s16"));
        ASSERT_EQ(pictures_.size(), std::size_t(kSourceFrames));
        ASSERT_GE(sound_.size(), kSoundPerPicture * 10);
    }
    std::vector<Bytes> pictures_;
    Samples sound_;
};

// A JScript copying a movie: what ReadVideo and ReadAudio return to a by-value caller (arrays of
// VARIANTs, the picture 4 x width x height) goes straight back to WriteVideo and WriteAudio.
TEST_F(ScriptArrays, ReadResultsPassedStraightOnCopyAMovie) {
    const std::string source = WrittenMovie("script_source.mov");
    {
        ComPtr<IQuickTimeFile> writer = NewWriter(source);
        ASSERT_TRUE(writer);
        for (int f = 0; f < 10; ++f) {
            ASSERT_EQ(WritePicture(writer.Get(), pictures_[f], kSourceWidth, kSourceHeight), S_OK);
            ASSERT_EQ(
                WriteSound(writer.Get(), sound_.data() + f * kSoundPerPicture, kSoundPerPicture),
                S_OK);
        }
        ASSERT_EQ(writer->CloseFile(), S_OK);
    }
    const std::string copy = WrittenMovie("script_copy.mov");
    ComPtr<IQuickTimeFile> reader = OpenMovie(source);
    ASSERT_TRUE(reader);
    ComPtr<IQuickTimeFile> writer = NewWriter(copy);
    ASSERT_TRUE(writer);
    for (int f = 0; f < 10; ++f) {
        VARIANT empty;
        VariantInit(&empty);
        Variant picture;
        ASSERT_EQ(Invoke(reader.Get(), kDispReadVideo, empty, picture.Put()), S_OK);
        ASSERT_EQ(picture.vt, VT_ARRAY | VT_VARIANT);
        ASSERT_EQ(SafeArrayGetDim(picture.parray), 3u);
        ASSERT_EQ(Invoke(writer.Get(), kDispWriteVideo, picture), S_OK) << LastErrorText();
        VARIANT args[2];
        VariantInit(&args[0]);  // the array argument, by value (last first)
        args[1].vt = VT_I4;
        args[1].lVal = 1764;
        DISPPARAMS params{args, nullptr, 2, 0};
        Variant sound;
        ASSERT_EQ(reader->Invoke(kDispReadAudio, IID_NULL, 0, DISPATCH_METHOD, &params, sound.Put(),
                                 nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(sound.vt, VT_ARRAY | VT_VARIANT);
        ASSERT_EQ(Invoke(writer.Get(), kDispWriteAudio, sound), S_OK) << LastErrorText();
    }
    ASSERT_EQ(writer->CloseFile(), S_OK) << LastErrorText();
    ExpectMovie(copy, std::vector<Bytes>(pictures_.begin(), pictures_.begin() + 10),
                Samples(sound_.begin(), sound_.begin() + 10 * kSoundPerPicture));
}

// Pictures and sound a script builds: JScript arrays (flat, at the host size) and VBScript arrays
// of VARIANTs, by value and by reference, to WriteVideo, WriteVideoFast and WriteAudio.
TEST_F(ScriptArrays, BuiltArraysWriteTheirNumbers) {
    const std::string path = WrittenMovie("script_built.mov");
    ComPtr<IQuickTimeFile> writer = NewWriter(path);
    ASSERT_TRUE(writer);
    for (int f = 0; f < 6; ++f) {
        const Bytes& picture = pictures_[f];
        const std::int16_t* samples = sound_.data() + f * kSoundPerPicture;
        ScriptArray jsPicture(Numbers(picture.data(), kPictureBytes));
        ScriptArray jsSound(Numbers(samples, kSoundPerPicture));
        SafeArrayPtr vbPicture = VariantArray(Numbers(picture.data(), kPictureBytes));
        SafeArrayPtr vbSound = VariantArray(Numbers(samples, kSoundPerPicture));
        VARIANT variable = ArrayArg(vbSound.Get());
        switch (f % 3) {
            case 0:
                ASSERT_EQ(Invoke(writer.Get(), kDispWriteVideo, ObjectArg(&jsPicture)), S_OK)
                    << LastErrorText();
                ASSERT_EQ(Invoke(writer.Get(), kDispWriteAudio, ObjectArg(&jsSound)), S_OK)
                    << LastErrorText();
                break;
            case 1:
                ASSERT_EQ(Invoke(writer.Get(), kDispWriteVideoFast, ArrayArg(vbPicture.Get())),
                          S_OK)
                    << LastErrorText();
                ASSERT_EQ(Invoke(writer.Get(), kDispWriteAudio, ByReference(&variable)), S_OK)
                    << LastErrorText();
                break;
            default: {
                VARIANT pictureVariable = ArrayArg(vbPicture.Get());
                ASSERT_EQ(Invoke(writer.Get(), kDispWriteVideo, ByReference(&pictureVariable)),
                          S_OK)
                    << LastErrorText();
                ASSERT_EQ(Invoke(writer.Get(), kDispWriteAudio, ArrayArg(vbSound.Get())), S_OK)
                    << LastErrorText();
                break;
            }
        }
    }
    ASSERT_EQ(writer->CloseFile(), S_OK) << LastErrorText();
    ExpectMovie(path, std::vector<Bytes>(pictures_.begin(), pictures_.begin() + 6),
                Samples(sound_.begin(), sound_.begin() + 6 * kSoundPerPicture));
}

// A value out of range, one that is no number, or a length that does not fit: "Invalid
// argument." and nothing written; the movie holds only the writes that succeeded.
TEST_F(ScriptArrays, ValuesOutOfRangeAndWrongLengthsWriteNothing) {
    const std::string path = WrittenMovie("script_refused.mov");
    ComPtr<IQuickTimeFile> writer = NewWriter(path);
    ASSERT_TRUE(writer);
    std::vector<double> picture = Numbers(pictures_[0].data(), kPictureBytes);
    std::vector<double> sound = Numbers(sound_.data(), kSoundPerPicture);
    struct Case {
        const char* what;
        DISPID id;
        std::vector<double> values;
        bool script;  // a JScript array, else a VBScript one
    };
    auto with = [](std::vector<double> v, std::size_t at, double value) {
        v[at] = value;
        return v;
    };
    const Case cases[] = {
        {"a picture value of 256", kDispWriteVideo, with(picture, 1000, 256), false},
        {"a picture value of -1", kDispWriteVideoFast, with(picture, 0, -1), true},
        {"a picture value of 255.6", kDispWriteVideo, with(picture, kPictureBytes - 1, 255.6),
         true},
        {"a picture one value short", kDispWriteVideo,
         std::vector<double>(picture.begin(), picture.end() - 1), false},
        {"a picture one row long", kDispWriteVideo,
         [&] {
             auto v = picture;
             v.resize(v.size() + kSourceWidth * 4, 0);
             return v;
         }(),
         true},
        {"a sample of 32768", kDispWriteAudio, with(sound, 5, 32768), false},
        {"a sample of -32769", kDispWriteAudio, with(sound, 7, -32769), true},
        {"sound of half a stereo frame", kDispWriteAudio,
         std::vector<double>(sound.begin(), sound.end() - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptArray js(c.values);
        SafeArrayPtr vb = VariantArray(c.values);
        const HRESULT hr = c.script ? Invoke(writer.Get(), c.id, ObjectArg(&js))
                                    : Invoke(writer.Get(), c.id, ArrayArg(vb.Get()));
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
    }
    // An element that is no number (a string, or one a script left Empty), and a JScript array
    // claiming more members than any picture has.
    {
        SafeArrayPtr vb = VariantArray(sound);
        {
            SafeArrayData data(vb.Get());
            data.As<VARIANT>()[3].vt = VT_EMPTY;
        }
        EXPECT_EQ(Invoke(writer.Get(), kDispWriteAudio, ArrayArg(vb.Get())), DISP_E_EXCEPTION);
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
        ScriptArray huge(sound);
        huge.ClaimLength(0x7FFFFFFF);
        EXPECT_EQ(Invoke(writer.Get(), kDispWriteVideo, ObjectArg(&huge)), DISP_E_EXCEPTION);
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
    }
    // Only what follows reaches the movie: one picture and one picture's sound.
    ScriptArray js(picture);
    ASSERT_EQ(Invoke(writer.Get(), kDispWriteVideo, ObjectArg(&js)), S_OK) << LastErrorText();
    SafeArrayPtr vb = VariantArray(sound);
    ASSERT_EQ(Invoke(writer.Get(), kDispWriteAudio, ArrayArg(vb.Get())), S_OK) << LastErrorText();
    ASSERT_EQ(writer->CloseFile(), S_OK);
    ExpectMovie(path, {pictures_[0]}, Samples(sound_.begin(), sound_.begin() + kSoundPerPicture));
}

}  // namespace
}  // namespace zep::test
