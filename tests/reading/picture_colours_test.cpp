// "ColorMatrix" and "ColorRange": the matrix and range the decoder converted the first picture
// with, against the colours ffmpeg's decode of the same movie declares for its first frame
// (NAME.colour, made by make_fixtures.sh), read as the conversion reads them: a declared BT.709,
// BT.601 (bt470bg, smpte170m) or BT.2020 matrix as declared, BT.601 where nothing is said, RGB
// pictures without a matrix; a declared range as declared, otherwise full for the JPEG family and
// RGB and limited for the rest. Through the QuickTime services (H.264, HEVC, Motion JPEG, PNG) and
// the MPEG-4 codec component (tags in the stream or only in the "colr").
#include <fstream>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "reading_test_support.h"

namespace zep::test {
namespace {

struct Colours {
    std::string matrix, range;
};

// What the conversion of a frame ffprobe describes as "pix_fmt,range,space" reads it with.
Colours ExpectedColours(const std::string& path, bool& loaded) {
    std::ifstream in(path);
    std::string line;
    loaded = static_cast<bool>(std::getline(in, line));
    std::string field[3];
    std::size_t at = 0;
    for (std::string& f : field) {
        const std::size_t comma = line.find(',', at);
        f = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? line.size() : comma + 1;
    }
    const std::string& format = field[0];
    const bool rgb = format.starts_with("rgb") || format.starts_with("bgr") ||
                     format.starts_with("argb") || format.starts_with("pal8") ||
                     format.starts_with("gbr");
    Colours c;
    const std::string& space = field[2];
    if (rgb) {
        c.matrix = "gbr";
    } else if (space == "bt709" || space == "fcc" || space == "bt470bg" || space == "smpte170m" ||
               space == "smpte240m" || space == "bt2020nc" || space == "bt2020c") {
        c.matrix = space;
    } else {
        c.matrix = "bt470bg";
    }
    const std::string& range = field[1];
    const bool full = range == "pc" || (range != "tv" && (rgb || format.starts_with("yuvj")));
    c.range = full ? "full" : "limited";
    return c;
}

std::string TextParam(IQuickTimeFile* file, const char* name) {
    Bstr text = Bstr::FromUtf8(name);
    Variant value;
    EXPECT_EQ(file->GetAdditionalParam(text.Get(), &value), S_OK) << name;
    return value.vt == VT_BSTR ? Utf8FromUtf16(value.bstrVal, SysStringLen(value.bstrVal))
                               : "(not a string)";
}

TEST(PictureColours, AreTheMatrixAndRangeFfmpegDecodesWith) {
    struct Movie {
        std::string path, colour;
    };
    std::vector<Movie> movies;
    for (const char* made : {"mp4v_aac.mov", "mjpeg_s16le.mov", "png_90x60.mov", "h264_bt709.mov",
                             "mp4v_bt709.mov", "mp4v_bt709_full.mp4", "hevc_bf.mp4"})
        movies.push_back({ReadingFixture(made), ReadingFixture(BaseName(made) + ".colour")});
    for (const char* today :
         {"td12_hevc_bt2020_rotate90_aac.mp4", "td14_h264_bt709_nclx_colr.mp4",
          "td15_h264_bt601_aac.mov", "td16_h264_fullrange_shorter_aac.mp4",
          "td17_h264_bframes_editlist.mp4", "td18_h264_editlist_preroll_aac.mp4"})
        movies.push_back(
            {TodayMovie(today), ReadingFixture("today/" + BaseName(today) + ".colour")});
    for (const Movie& m : movies) {
        bool loaded = false;
        const Colours expected = ExpectedColours(m.colour, loaded);
        ASSERT_TRUE(loaded) << m.colour << " (made by the reading_fixtures test)";
        auto file = OpenMovie(m.path);
        ASSERT_TRUE(file);
        EXPECT_EQ(TextParam(file.Get(), "ColorMatrix"), expected.matrix) << m.path;
        EXPECT_EQ(TextParam(file.Get(), "ColorRange"), expected.range) << m.path;
    }
    // The references say what the movies are made of.
    bool loaded = false;
    EXPECT_EQ(ExpectedColours(ReadingFixture("mp4v_bt709_full.colour"), loaded).range, "full");
    EXPECT_EQ(ExpectedColours(ReadingFixture("today/td12_hevc_bt2020_rotate90_aac.colour"), loaded)
                  .matrix,
              "bt2020nc");
    EXPECT_EQ(ExpectedColours(ReadingFixture("png_90x60.colour"), loaded).matrix, "gbr");
}

// Closed, and for a movie of sound alone, both are empty.
TEST(PictureColours, EmptyWithoutPictures) {
    auto file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(TextParam(file.Get(), "ColorMatrix"), "");
    Bstr name = Bstr::FromUtf8("SoundOnly");
    Variant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    ASSERT_EQ(file->SetAdditionalParam(name.Get(), on), S_OK);
    Bstr path = Bstr::FromUtf8(ReadingFixture("only_aac.mp4"));
    ASSERT_EQ(file->OpenFile(path.Get()), S_OK);
    EXPECT_EQ(TextParam(file.Get(), "ColorMatrix"), "");
    EXPECT_EQ(TextParam(file.Get(), "ColorRange"), "");
}

}  // namespace
}  // namespace zep::test
