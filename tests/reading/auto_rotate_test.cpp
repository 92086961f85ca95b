// "AutoRotate": pictures turned and mirrored as the track header's matrix says, against what
// ffmpeg shows of the same movies (its autorotation for the turns, its flip and transpose filters
// for the mirrored forms; made by make_fixtures.sh): every picture at the shown size, resized
// pictures, seeking, another host rate, the phone movies of today, and the stored pictures
// without the setting.
#include <cstdio>
#include <string>

#include "platform/variant.h"
#include "reading_test_support.h"

namespace zep::test {
namespace {

// The pictures ffmpeg shows: NAME.bgra (top row first) at the size in NAME.size.
struct Shown {
    LONG width = 0, height = 0;
    Bytes frames;
    std::size_t FrameBytes() const { return std::size_t(width) * height * 4; }
    std::size_t Count() const { return FrameBytes() ? frames.size() / FrameBytes() : 0; }
    Bytes BottomUp(std::size_t n) const {
        return FlipRows(frames.data() + n * FrameBytes(), width, height);
    }
};

Shown LoadShown(const std::string& base) {
    Shown s;
    std::FILE* size = std::fopen((base + ".size").c_str(), "r");
    if (size) {
        long width = 0, height = 0;
        if (std::fscanf(size, "%ldx%ld", &width, &height) == 2) {
            s.width = static_cast<LONG>(width);
            s.height = static_cast<LONG>(height);
        }
        std::fclose(size);
    }
    s.frames = ReadBytes(base + ".bgra");
    EXPECT_GT(s.Count(), 0u) << base << " (made by the reading_fixtures test)";
    EXPECT_EQ(s.frames.size(), s.Count() * s.FrameBytes()) << base;
    return s;
}

HRESULT SetAutoRotate(IQuickTimeFile* file, VARIANT value) {
    Bstr name = Bstr::FromUtf8("AutoRotate");
    return file->SetAdditionalParam(name.Get(), value);
}

// An object with "AutoRotate" True and path open.
ComPtr<IQuickTimeFile> OpenTurned(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    if (!file) return file;
    Variant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    EXPECT_EQ(SetAutoRotate(file.Get(), on), S_OK);
    Bstr name = Bstr::FromUtf8(path);
    if (FAILED(file->OpenFile(name.Get()))) {
        ADD_FAILURE() << path << " does not open";
        file.Reset();
    }
    return file;
}

struct TurnCase {
    const char* movie;  // without ".mov"
    bool mpeg4;         // the codec component consumed frame 0 when the movie opened
    double minPsnr;
};
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.movie;
}

// The turns as ffmpeg writes them ("rotate" tags) and patched in, then the mirrored forms.
const TurnCase kTurnCases[] = {
    {"turn_qtrle_tag90", false, kExact},     {"turn_qtrle_tag180", false, kExact},
    {"turn_qtrle_tag270", false, kExact},    {"turn_qtrle_90", false, kExact},
    {"turn_qtrle_mirror", false, kExact},    {"turn_qtrle_vflip", false, kExact},
    {"turn_qtrle_transpose", false, kExact}, {"turn_qtrle_antitranspose", false, kExact},
    {"turn_mp4v_tag90", true, 45},           {"turn_mp4v_tag180", true, 45},
    {"turn_mp4v_tag270", true, 45},          {"turn_mp4v_90", true, 45},
    {"turn_mp4v_mirror", true, 45},          {"turn_mp4v_vflip", true, 45},
    {"turn_mp4v_transpose", true, 45},       {"turn_mp4v_antitranspose", true, 45},
};

class AutoRotate : public testing::TestWithParam<TurnCase> {};

TEST_P(AutoRotate, EveryPictureIsAsFfmpegShowsIt) {
    const TurnCase& c = GetParam();
    const Shown shown = LoadShown(ReadingFixture(c.movie));
    auto file = OpenTurned(ReadingFixture(std::string(c.movie) + ".mov"));
    ASSERT_TRUE(file);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), shown.width);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoHeight), shown.height);
    std::size_t frame = c.mpeg4 ? 1 : 0;
    Bytes picture;
    while (ReadFrame(file.Get(), shown.width, shown.height, picture)) {
        ASSERT_LT(frame, shown.Count());
        ExpectPicture(picture, shown.BottomUp(frame), std::size_t(shown.width) * shown.height,
                      c.minPsnr, "frame " + std::to_string(frame));
        ++frame;
    }
    EXPECT_EQ(frame, shown.Count());
    // ReadVideo hands out the shown picture as well.
    ASSERT_EQ(file->SeekToFrame(4), S_OK);
    SafeArrayPtr array;
    ASSERT_EQ(file->ReadVideo(array.Put()), S_OK);
    ASSERT_EQ(SafeArrayElementCount(array.Get()), shown.FrameBytes());
    SafeArrayData data(array.Get());
    const Bytes read(data.As<std::uint8_t>(), data.As<std::uint8_t>() + shown.FrameBytes());
    ExpectPicture(read, shown.BottomUp(c.mpeg4 ? 5 : 4), std::size_t(shown.width) * shown.height,
                  c.minPsnr, "ReadVideo after SeekToFrame(4)");
}

// SetVideoArrayFormat's size is that of the shown picture: the turned picture resized to it.
TEST_P(AutoRotate, HostSizesApplyToTheShownPicture) {
    const TurnCase& c = GetParam();
    const Shown shown = LoadShown(ReadingFixture(c.movie));
    struct Size {
        LONG width, height, mode;
    };
    for (Size size : {Size{49, 35, 0}, Size{35, 49, 1}, Size{140, 196, 1}}) {
        auto file = OpenTurned(ReadingFixture(std::string(c.movie) + ".mov"));
        ASSERT_TRUE(file);
        double rate = 0;
        ASSERT_EQ(file->get_videoFrameRate(&rate), S_OK);
        ASSERT_EQ(file->SetVideoArrayFormat(size.width, size.height, rate), S_OK);
        ASSERT_EQ(file->put_ResizingMode(size.mode), S_OK);
        std::size_t frame = c.mpeg4 ? 1 : 0;
        Bytes picture;
        for (int i = 0; i < 4; ++i, ++frame) {
            ASSERT_TRUE(ReadFrame(file.Get(), size.width, size.height, picture));
            ExpectPicture(picture,
                          ResizedPicture(shown.BottomUp(frame), shown.width, shown.height,
                                         size.width, size.height, size.mode == 1),
                          std::size_t(size.width) * size.height, c.minPsnr,
                          std::to_string(size.width) + "x" + std::to_string(size.height) +
                              " frame " + std::to_string(frame));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, AutoRotate, testing::ValuesIn(kTurnCases));

// At twice the track's rate each shown picture comes twice, the repeat as turned as the first.
TEST(AutoRotateReading, RepeatsAtAnotherHostRateAreTurned) {
    const Shown shown = LoadShown(ReadingFixture("turn_qtrle_transpose"));
    auto file = OpenTurned(ReadingFixture("turn_qtrle_transpose.mov"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->SetVideoArrayFormat(shown.width, shown.height, 50), S_OK);
    Bytes picture;
    for (std::size_t k = 0; k < 8; ++k) {
        ASSERT_TRUE(ReadFrame(file.Get(), shown.width, shown.height, picture)) << k;
        const std::size_t frame = static_cast<std::size_t>(CurrentFrame(file.Get()) - 1);
        EXPECT_EQ(frame, (k + 1) / 2) << k;
        ExpectPicture(picture, shown.BottomUp(frame), std::size_t(shown.width) * shown.height,
                      kExact, "host frame " + std::to_string(k));
    }
}

// Without the setting a turned movie reads as stored: the pictures ffmpeg decodes without turning
// them, at the stored size; the parameter reads back as set.
TEST(AutoRotateReading, OffByDefaultKeepsTheStoredPictures) {
    const Bytes stored = ReadBytes(ReadingFixture("turn_qtrle_tag90.stored.bgra"));
    auto file = OpenMovie(ReadingFixture("turn_qtrle_tag90.mov"));
    ASSERT_TRUE(file);
    Bstr name = Bstr::FromUtf8("AutoRotate");
    Variant value;
    ASSERT_EQ(file->GetAdditionalParam(name.Get(), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_FALSE);
    const LONG width = Property(file.Get(), &IQuickTimeFile::get_videoWidth);
    const LONG height = Property(file.Get(), &IQuickTimeFile::get_videoHeight);
    EXPECT_EQ(width, 98);
    EXPECT_EQ(height, 70);
    const std::size_t frameBytes = std::size_t(width) * height * 4;
    ASSERT_EQ(stored.size() % frameBytes, 0u);
    Bytes picture;
    std::size_t frame = 0;
    while (ReadFrame(file.Get(), width, height, picture)) {
        ASSERT_LT(frame, stored.size() / frameBytes);
        ExpectPicture(picture, FlipRows(stored.data() + frame * frameBytes, width, height),
                      std::size_t(width) * height, kExact, "frame " + std::to_string(frame));
        ++frame;
    }
    EXPECT_EQ(frame, stored.size() / frameBytes);

    // Set, it reads back True; a value that is no Boolean is an invalid argument and changes
    // nothing.
    Variant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    ASSERT_EQ(SetAutoRotate(file.Get(), on), S_OK);
    Variant text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(Bstr::FromUtf8("sideways").Get());
    EXPECT_EQ(SetAutoRotate(file.Get(), text), E_INVALIDARG);
    Variant back;
    ASSERT_EQ(file->GetAdditionalParam(name.Get(), &back), S_OK);
    EXPECT_EQ(back.boolVal, VARIANT_TRUE);
    // It takes effect at the next OpenFile: the open movie keeps its stored size.
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), 98);
    Bstr path = Bstr::FromUtf8(ReadingFixture("turn_qtrle_tag90.mov"));
    ASSERT_EQ(file->OpenFile(path.Get()), S_OK);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), 70);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoHeight), 98);
}

// Phone movies turned a quarter: every picture as ffmpeg shows it. ffmpeg turns the 4:2:0 picture
// before it converts it, so the colours between two chroma samples differ a little from those of a
// picture turned after its conversion (about 62 dB; not turned, the decode is bit-exact).
TEST(AutoRotateReading, PhoneMoviesOfToday) {
    int checked = 0;
    for (const std::string movie :
         {"td12_hevc_bt2020_rotate90_aac.mp4", "td13_phone_hevc_hdr_rotate90_aac.mov"}) {
        const Shown shown = LoadShown(ReadingFixture("today/" + BaseName(movie) + ".shown"));
        ASSERT_GT(shown.height, shown.width) << movie << " is shown upright";
        auto file = OpenTurned(TodayMovie(movie));
        ASSERT_TRUE(file);
        EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), shown.width) << movie;
        EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoHeight), shown.height) << movie;
        std::size_t frame = 0;
        Bytes picture;
        while (ReadFrame(file.Get(), shown.width, shown.height, picture)) {
            ASSERT_LT(frame, shown.Count()) << movie;
            ExpectPicture(picture, shown.BottomUp(frame), std::size_t(shown.width) * shown.height,
                          55, movie + " frame " + std::to_string(frame));
            ++frame;
        }
        // Sound that ends before the pictures leaves out the last two frames (td13).
        EXPECT_GE(frame + 2, shown.Count()) << movie;
        EXPECT_GT(frame, 2u) << movie;
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

}  // namespace
}  // namespace zep::test
