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

// A fragmented movie whose fragments from the third on begin 6400 units later than the samples
// before them end (the same movie without the gap beside it): every sample of every track starts
// when ffprobe says its packet is decoded, and the track lasts the gap longer.
TEST(ReferenceMovies, GapsBetweenFragmentsKeepTheTimesFfprobeReads) {
    const Probe probe = LoadProbe(FixturePath("ff_mp4_frag_gap.probe"));
    const Probe plainProbe = LoadProbe(FixturePath("ff_mp4_frag_mp4v_aac.probe"));
    ASSERT_EQ(probe.streams.size(), 2u) << "made by the container_fixtures test";
    MovieFile movie, plain;
    ASSERT_EQ(movie.Open(FixturePath("ff_mp4_frag_gap.mp4").c_str()), S_OK);
    ASSERT_EQ(plain.Open(FixturePath("ff_mp4_frag_mp4v_aac.mp4").c_str()), S_OK);
    ASSERT_EQ(movie.TrackCount(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const TrackInfo& t = *movie.Track(i);
        const auto& packets = probe.packets.at(static_cast<std::size_t>(i));
        const auto& plainPackets = plainProbe.packets.at(static_cast<std::size_t>(i));
        ASSERT_TRUE(t.finished);
        std::vector<long long> starts;
        long long units = 0;
        for (const TimeToSampleEntry& e : t.timeToSample) {
            for (std::uint32_t n = 0; n < e.sampleCount; ++n, units += e.sampleDelta)
                starts.push_back(units);
        }
        ASSERT_EQ(starts.size(), packets.size());
        ASSERT_EQ(plainPackets.size(), packets.size());
        const long long first = probe.Int(packets.front(), "dts");
        std::size_t later = 0;  // packets that ffprobe puts 6400 later than in the plain movie
        for (std::size_t p = 0; p < packets.size(); ++p) {
            ASSERT_EQ(starts[p], probe.Int(packets[p], "dts") - first) << "sample " << p;
            const long long moved =
                probe.Int(packets[p], "dts") - probe.Int(plainPackets[p], "dts");
            ASSERT_TRUE(moved == 0 || moved == 6400) << "sample " << p;
            later += moved != 0;
        }
        EXPECT_GT(later, 0u) << "the fixture has its gap";
        EXPECT_LT(later, packets.size());
        EXPECT_EQ(t.durationUnits, plain.Track(i)->durationUnits + 6400);
    }
}

}  // namespace
}  // namespace zep::test
