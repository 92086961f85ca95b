// The real-world movies of the shared folder (QuickTime 3 with a compressed header, QuickTime 7, a
// phone's 3GPP, 3GPP with hint tracks, GarageBand, a camera file without media data, FAAC, ffmpeg)
// open, and read as ffprobe reads them wherever ffmpeg could copy their packets out.
#include <gtest/gtest.h>

#include <filesystem>

#include "reference_checks.h"

namespace zep::test {
namespace {

std::vector<std::string> RealMovies() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(SharedDir() + "/media/real", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("rw", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::uint64_t PacketBytes(const Probe& probe, int stream) {
    std::uint64_t total = 0;
    if (!probe.packets.count(stream)) return 0;
    for (const auto& p : probe.packets.at(stream))
        total += static_cast<std::uint64_t>(probe.Int(p, "size"));
    return total;
}

TEST(RealWorldMovies, OpenAndMatchFfprobe) {
    const auto names = RealMovies();
    ASSERT_GE(names.size(), 11u) << "real-world movies missing from " << SharedDir()
                                 << "/media/real";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string base = "real_" + name.substr(0, name.rfind('.'));
        ASSERT_TRUE(FileExists(FixturePath(base + ".probe")))
            << "run the container_fixtures test first";
        const Probe probe = LoadProbe(FixturePath(base + ".probe"));
        MovieFile movie;
        ASSERT_EQ(movie.Open(RealMovie(name).c_str()), S_OK);
        ASSERT_EQ(movie.TrackCount(), probe.streams.size());
        for (std::size_t i = 0; i < probe.streams.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i));
            const int index = static_cast<int>(i);
            const std::string type = probe.streams[i].at("codec_type");
            const TrackInfo& t = *movie.Track(index);
            if (type != "video" && type != "audio") {
                EXPECT_FALSE(t.IsVideo() || t.IsSound());
                continue;
            }
            const Bytes data = ReadFileBytes(FixturePath(base + ".s" + std::to_string(i) + ".bin"));
            if (movie.HasMediaData() && !data.empty() && data.size() == PacketBytes(probe, index)) {
                if (type == "video") CheckVideo(movie, index, probe, data);
                if (type == "audio") CheckSound(movie, index, probe, data);
                continue;
            }
            // No media data to compare (a header without its "mdat"): the tables still match, and
            // reading ends quietly.
            EXPECT_EQ(FourCCText(t.CodecCode()), probe.streams[i].at("codec_tag_string"));
            if (type == "video") {
                EXPECT_EQ(t.sampleTotal,
                          static_cast<std::uint64_t>(probe.Int(probe.streams[i], "nb_frames")));
            }
            Bytes buffer;
            std::uint64_t read = 0;
            for (int n = 0; n < 100000; ++n) {
                buffer.resize(movie.NextReadSize(index, 0));
                if (buffer.empty()) break;
                const std::uint32_t got =
                    movie.Read(index, buffer, static_cast<std::uint32_t>(buffer.size()));
                if (got == 0) break;
                read += got;
            }
            EXPECT_LE(read, movie.File().Size());
        }
    }
}

}  // namespace
}  // namespace zep::test
