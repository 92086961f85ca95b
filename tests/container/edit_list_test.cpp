// The edit lists the reader keeps on each track, against ffmpeg's mov reader of the same movies:
// every fixture (B-frame H.264, AAC and MP3 priming, a late-starting stream copy, libquicktime's
// and GStreamer's movies) and one whose list was rewritten as three version-1 edits, the first
// empty.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

struct ReferenceEdit {
    std::uint64_t trackDuration;
    std::int64_t mediaTime;
    double rate;
};

// The NAME.edits file of a fixture, by track: "track duration media_time rate" per line.
std::map<std::size_t, std::vector<ReferenceEdit>> LoadEdits(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::size_t, std::vector<ReferenceEdit>> edits;
    std::size_t track = 0;
    ReferenceEdit e{};
    while (in >> track >> e.trackDuration >> e.mediaTime >> e.rate)
        edits[track].push_back(e);
    return edits;
}

// Checks every track's kept list and returns how many edits the movie holds.
std::size_t CheckEdits(const std::string& name) {
    SCOPED_TRACE(name);
    const auto reference = LoadEdits(FixturePath(name.substr(0, name.rfind('.')) + ".edits"));
    MovieFile movie;
    EXPECT_EQ(movie.Open(FixturePath(name).c_str()), S_OK);
    std::size_t total = 0;
    for (std::size_t t = 0; t < movie.TrackCount(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const auto found = reference.find(t);
        const std::vector<ReferenceEdit> expected =
            found == reference.end() ? std::vector<ReferenceEdit>() : found->second;
        const std::vector<EditListEntry>& edits = movie.Tracks()[t].edits;
        EXPECT_EQ(edits.size(), expected.size());
        for (std::size_t i = 0; i < std::min(edits.size(), expected.size()); ++i) {
            EXPECT_EQ(edits[i].trackDuration, expected[i].trackDuration) << "edit " << i;
            EXPECT_EQ(edits[i].mediaTime, expected[i].mediaTime) << "edit " << i;
            EXPECT_DOUBLE_EQ(edits[i].mediaRate / 65536.0, expected[i].rate) << "edit " << i;
        }
        total += edits.size();
    }
    return total;
}

TEST(EditLists, EveryFixtureKeepsTheEditsFfmpegReads) {
    const auto names = FixtureList();
    ASSERT_FALSE(names.empty()) << "no fixtures in " << FixtureDir();
    std::size_t total = 0;
    for (const std::string& name : names)
        total += CheckEdits(name);
    EXPECT_GT(total, names.size());  // most fixtures carry an edit per track
}

TEST(EditLists, LateStartAndRewrittenListKeepTheirEdits) {
    EXPECT_EQ(CheckEdits("ff_mov_mp4v_aac_ss.mov"), 2u);
    EXPECT_EQ(CheckEdits("ff_mov_h264_edits.mov"), 3u);
}

}  // namespace
}  // namespace zep::test
