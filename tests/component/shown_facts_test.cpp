// What a movie's header says about showing its pictures, read through GetAdditionalParam:
// "VideoRotation" from the track matrix, "PixelAspectRatio" from "pasp" and "StartTimecode" from a
// "tmcd" track, "VideoEdits" and "AudioEdits" from the chosen tracks' "elst", each against what
// ffprobe reads from the same file (NAME.shown and NAME.edits, made with the fixtures):
// ffmpeg-made movies with patched matrices, a pixel aspect ratio, timecodes and edit lists, and the
// shared movies of today. The values are read-only.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "component_test_support.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

struct Shown {
    bool loaded = false;
    long rotation = 0;  // clockwise
    double pixelAspectRatio = 1.0;
    std::string timecode;
};

// "rotation|a:b|timecode" as ffprobe gave it (rotation counter-clockwise, empty when none).
Shown ReadShown(const std::string& path) {
    Shown s;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return s;
    const std::size_t first = line.find('|');
    const std::size_t second = line.find('|', first + 1);
    if (first == std::string::npos || second == std::string::npos) return s;
    s.loaded = true;
    const std::string rotation = line.substr(0, first);
    if (!rotation.empty()) s.rotation = ((-std::stol(rotation)) % 360 + 360) % 360;
    const std::string ratio = line.substr(first + 1, second - first - 1);
    unsigned h = 0, v = 0;
    if (std::sscanf(ratio.c_str(), "%u:%u", &h, &v) == 2 && h != 0 && v != 0)
        s.pixelAspectRatio = double(h) / double(v);
    s.timecode = line.substr(second + 1);
    return s;
}

void Param(IQuickTimeFile* f, const char* name, Variant& value) {
    Bstr text = Text(name);
    EXPECT_EQ(f->GetAdditionalParam(text.Get(), &value), S_OK) << name;
}

void ExpectFacts(IQuickTimeFile* f, const Shown& expected, const std::string& what) {
    Variant rotation, ratio, timecode;
    Param(f, "VideoRotation", rotation);
    ASSERT_EQ(rotation.vt, VT_I4) << what;
    EXPECT_EQ(rotation.lVal, expected.rotation) << what;
    Param(f, "PixelAspectRatio", ratio);
    ASSERT_EQ(ratio.vt, VT_R8) << what;
    EXPECT_DOUBLE_EQ(ratio.dblVal, expected.pixelAspectRatio) << what;
    Param(f, "StartTimecode", timecode);
    ASSERT_EQ(timecode.vt, VT_BSTR) << what;
    EXPECT_EQ(Utf8(timecode.bstrVal), expected.timecode) << what;
}

// Opened with "SoundOnly", so that the movies of sound alone open too.
HRESULT OpenAny(IQuickTimeFile* f, const std::string& path) {
    Variant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    Bstr param = Text("SoundOnly");
    EXPECT_EQ(f->SetAdditionalParam(param.Get(), on), S_OK);
    Bstr name = Text(path);
    return f->OpenFile(name.Get());
}

TEST(ShownFacts, MatchFfprobeOnFfmpegMovies) {
    const char* movies[] = {"shown_plain", "shown_90",      "shown_180",
                            "shown_270",   "shown_mirror",  "shown_sar4_3",
                            "shown_tc_df", "shown_tc_df19", "shown_tc_25"};
    auto f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    for (const char* movie : movies) {
        const Shown expected = ReadShown(FixturePath(std::string(movie) + ".shown"));
        ASSERT_TRUE(expected.loaded) << movie << ".shown (made by the component_fixtures test)";
        ASSERT_EQ(OpenAny(f.Get(), FixturePath(std::string(movie) + ".mov")), S_OK) << movie;
        ExpectFacts(f.Get(), expected, movie);
    }
    // What the fixtures show, so that a reference that reads nothing cannot pass for one.
    EXPECT_EQ(ReadShown(FixturePath("shown_90.shown")).rotation, 90);
    EXPECT_EQ(ReadShown(FixturePath("shown_sar4_3.shown")).pixelAspectRatio, 4.0 / 3.0);
    EXPECT_EQ(ReadShown(FixturePath("shown_tc_df.shown")).timecode, "01:02:03;04");
}

TEST(ShownFacts, MatchFfprobeOnMoviesOfToday) {
    int checked = 0;
    for (const std::string movie :
         {"td12_hevc_bt2020_rotate90_aac.mp4", "td13_phone_hevc_hdr_rotate90_aac.mov",
          "td14_h264_bt709_nclx_colr.mp4", "td15_h264_bt601_aac.mov", "td20_aac_only.mp4"}) {
        const std::string base = movie.substr(0, movie.rfind('.'));
        const Shown expected = ReadShown(FixturePath("today/" + base + ".shown"));
        ASSERT_TRUE(expected.loaded) << movie;
        auto f = NewQuickTimeFile();
        ASSERT_TRUE(f);
        ASSERT_EQ(OpenAny(f.Get(), TodayMovie(movie)), S_OK) << movie;
        ExpectFacts(f.Get(), expected, movie);
        ++checked;
    }
    EXPECT_EQ(ReadShown(FixturePath("today/td13_phone_hevc_hdr_rotate90_aac.shown")).rotation, 90);
    EXPECT_EQ(checked, 5);
}

// The text of the edits of one kind of track in NAME.edits ("kind|duration|time|rate" lines, as
// ffmpeg's demuxer read them), as "VideoEdits" and "AudioEdits" put it.
std::string ExpectedEdits(const std::string& path, const std::string& kind, bool& loaded) {
    std::ifstream in(path);
    loaded = static_cast<bool>(in);
    std::string line, text;
    while (std::getline(in, line)) {
        char k[16] = {};
        unsigned long long duration = 0;
        long long time = 0;
        double rate = 0;
        if (std::sscanf(line.c_str(), "%15[^|]|%llu|%lld|%lf", k, &duration, &time, &rate) != 4 ||
            kind != k)
            continue;
        char entry[96];
        if (time == -1) {
            std::snprintf(entry, sizeof entry, "empty, duration %llu", duration);
        } else {
            std::snprintf(entry, sizeof entry, "media time %lld, duration %llu", time, duration);
        }
        if (!text.empty()) text += "; ";
        text += entry;
        if (rate != 1.0) {
            std::snprintf(entry, sizeof entry, ", rate %.6g", rate);
            text += entry;
        }
    }
    return text;
}

TEST(ShownFacts, EditListsAreAsFfmpegReadsThem) {
    struct Movie {
        std::string path, edits;
    };
    std::vector<Movie> movies = {
        {FixturePath("mov_mp4v_aac.mov"), FixturePath("mov_mp4v_aac.edits")},
        {FixturePath("shown_plain.mov"), FixturePath("shown_plain.edits")}};
    for (const char* today : {"td16_h264_fullrange_shorter_aac", "td17_h264_bframes_editlist",
                              "td18_h264_editlist_preroll_aac", "td19_aac_only_long_editlist"})
        movies.push_back({TodayMovie(std::string(today) + ".mp4"),
                          FixturePath(std::string("today/") + today + ".edits")});
    for (const Movie& m : movies) {
        auto f = NewQuickTimeFile();
        ASSERT_TRUE(f);
        ASSERT_EQ(OpenAny(f.Get(), m.path), S_OK) << m.path;
        for (const char* kind : {"video", "audio"}) {
            bool loaded = false;
            const std::string expected = ExpectedEdits(m.edits, kind, loaded);
            ASSERT_TRUE(loaded) << m.edits << " (made by the component_fixtures test)";
            Variant value;
            Param(f.Get(), std::string(kind) == "video" ? "VideoEdits" : "AudioEdits", value);
            ASSERT_EQ(value.vt, VT_BSTR);
            EXPECT_EQ(Utf8(value.bstrVal), expected) << m.path << " " << kind;
        }
    }
    // The references hold edits: the AAC priming ffmpeg writes, the late start of td18.
    bool loaded = false;
    EXPECT_EQ(ExpectedEdits(FixturePath("mov_mp4v_aac.edits"), "audio", loaded),
              "media time 1024, duration 2000");
    EXPECT_EQ(
        ExpectedEdits(FixturePath("today/td18_h264_editlist_preroll_aac.edits"), "video", loaded),
        "media time 767849, duration 533");
}

// Closed, an object reads the defaults; setting any of them is an invalid argument, open or not,
// and changes nothing.
TEST(ShownFacts, AreReadOnlyAndDefaultWhenClosed) {
    auto f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    ExpectFacts(f.Get(), Shown{}, "closed");
    ASSERT_EQ(OpenAny(f.Get(), FixturePath("shown_90.mov")), S_OK);
    for (const char* name : {"VideoRotation", "PixelAspectRatio", "StartTimecode"}) {
        Variant value(180);
        Bstr text = Text(name);
        ExpectComponentError(f->SetAdditionalParam(text.Get(), value), E_INVALIDARG,
                             "Invalid argument.");
    }
    Variant rotation;
    Param(f.Get(), "VideoRotation", rotation);
    EXPECT_EQ(rotation.lVal, 90);
    ASSERT_EQ(f->CloseFile(), S_OK);
    ExpectFacts(f.Get(), Shown{}, "closed again");
}

}  // namespace
}  // namespace zep::test
