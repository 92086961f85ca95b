// Movies made at test time by ffmpeg, libquicktime and GStreamer, read by the container and
// compared with what ffprobe reads from the same files: track kinds, codec codes, time scales,
// sizes, frame counts, durations, frame rates, key frames, sample sizes, and the bytes of every
// packet.
#include <gtest/gtest.h>

#include "reference_checks.h"

namespace zep::test {
namespace {

TEST(ReferenceMovies, MatchFfprobe) {
    const auto names = FixtureList();
    ASSERT_FALSE(names.empty()) << "no fixtures in " << FixtureDir()
                                << ": run the container_fixtures test first";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string base = name.substr(0, name.rfind('.'));
        const Probe probe = LoadProbe(FixturePath(base + ".probe"));
        MovieFile movie;
        ASSERT_EQ(movie.Open(FixturePath(name).c_str()), S_OK);
        ASSERT_EQ(movie.TrackCount(), probe.streams.size());
        for (std::size_t i = 0; i < probe.streams.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i));
            const Bytes data = ReadFileBytes(FixturePath(base + ".s" + std::to_string(i) + ".bin"));
            const std::string type = probe.streams[i].at("codec_type");
            if (type == "video") CheckVideo(movie, static_cast<int>(i), probe, data);
            if (type == "audio") CheckSound(movie, static_cast<int>(i), probe, data);
        }
    }
}

}  // namespace
}  // namespace zep::test
