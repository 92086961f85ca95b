// Movies made at test time by ffmpeg, libquicktime and GStreamer, read by the container and compared
// with what ffprobe reads from the same files: track kinds, codec codes, time scales, sizes, frame
// counts, durations, frame rates, key frames, sample sizes, and the bytes of every packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "container/four_cc.h"
#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

double Rational(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::stod(text);
    const double den = std::stod(text.substr(slash + 1));
    return den == 0 ? 0 : std::stod(text.substr(0, slash)) / den;
}

std::uint64_t CursorFilePosition(const TrackInfo& t) {
    const ReadingCursor& c = t.cursor;
    if (c.currentChunk >= t.chunkMap.size()) return 0;
    const ChunkMapEntry& chunk = t.chunkMap[c.currentChunk];
    if (c.offsetInChunk < chunk.size || c.currentChunk + 1 == t.chunkMap.size()) return chunk.offset + c.offsetInChunk;
    return t.chunkMap[c.currentChunk + 1].offset;
}

// The bytes the reader delivers for a stream whose packets ffmpeg copied out as stored.
Bytes Delivered(const TrackInfo& t, Bytes stored) {
    if (t.readItemSize == 2) {
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2) std::swap(stored[i], stored[i + 1]);
    }
    if (t.signedBytesToUnsigned) {
        for (auto& b : stored) b ^= 0x80;
    }
    return stored;
}

void CheckVideo(MovieFile& movie, int index, const Probe& probe, const Bytes& data) {
    const TrackInfo& t = *movie.Track(index);
    const ProbeRecord& s = probe.streams[index];
    const auto& packets = probe.packets.at(index);
    ASSERT_TRUE(t.IsVideo());
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(FourCCText(t.CodecCode()), s.at("codec_tag_string"));
    EXPECT_EQ(FourCCText(t.videoFormat.codecCode), t.CodecCode() == FourCC("s263") ? "h263" : FourCCText(t.CodecCode()));
    EXPECT_EQ(t.videoFormat.width, static_cast<std::uint32_t>(probe.Int(s, "width")));
    EXPECT_EQ(t.videoFormat.height, static_cast<std::uint32_t>(probe.Int(s, "height")));
    EXPECT_EQ("1/" + std::to_string(t.mediaTimeScale), s.at("time_base"));
    EXPECT_EQ(t.sampleTotal, static_cast<std::uint64_t>(probe.Int(s, "nb_frames")));
    EXPECT_EQ(t.sampleTotal, packets.size());
    EXPECT_EQ(t.durationUnits, static_cast<std::uint64_t>(probe.Int(s, "duration_ts")));
    EXPECT_EQ(t.durationMs, static_cast<std::uint64_t>(std::llround(std::stod(s.at("duration")) * 1000)));
    EXPECT_NEAR(t.videoFormat.frameRate, Rational(s.at("avg_frame_rate")), Rational(s.at("avg_frame_rate")) * 1e-3);

    std::set<std::uint32_t> keys;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].at("flags").find('K') != std::string::npos) keys.insert(static_cast<std::uint32_t>(i + 1));
    }
    if (t.syncSamples.empty()) {
        EXPECT_EQ(keys.size(), packets.size()) << "a track without a sync table has only key frames";
    } else {
        EXPECT_EQ(std::set<std::uint32_t>(t.syncSamples.begin(), t.syncSamples.end()), keys);
    }

    ASSERT_TRUE(movie.SeekFrame(index, 0));
    std::uint64_t dataOffset = 0;
    Bytes buffer;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto size = static_cast<std::uint32_t>(probe.Int(packets[i], "size"));
        ASSERT_EQ(t.SampleSize(i), size);
        ASSERT_EQ(movie.NextReadSize(index, 0), size);
        ASSERT_EQ(CursorFilePosition(t), static_cast<std::uint64_t>(probe.Int(packets[i], "pos")));
        buffer.assign(size, 0);
        ASSERT_EQ(movie.Read(index, buffer, size), size);
        ASSERT_LE(dataOffset + size, data.size());
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + static_cast<std::ptrdiff_t>(dataOffset)));
        dataOffset += size;
        EXPECT_EQ(t.cursor.currentSample, i + 1);
    }
    EXPECT_EQ(movie.NextReadSize(index, 0), 0u) << "after the last frame";
    EXPECT_EQ(dataOffset, data.size());
    EXPECT_EQ(t.cursor.currentTime, t.durationMs);
}

void CheckSound(MovieFile& movie, int index, const Probe& probe, const Bytes& data) {
    const TrackInfo& t = *movie.Track(index);
    const ProbeRecord& s = probe.streams[index];
    const auto& packets = probe.packets.at(index);
    ASSERT_TRUE(t.IsSound());
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(FourCCText(t.CodecCode()), s.at("codec_tag_string"));
    EXPECT_EQ("1/" + std::to_string(t.mediaTimeScale), s.at("time_base"));
    EXPECT_EQ(t.waveFormat.samplesPerSec, static_cast<std::uint32_t>(probe.Int(s, "sample_rate")));
    // MPEG-4 files store 2 channels for AAC whatever its configuration says; ffprobe asks the decoder.
    if (t.CodecCode() != FourCC("mp4a")) {
        EXPECT_EQ(t.waveFormat.channels, static_cast<std::uint32_t>(probe.Int(s, "channels")));
    }
    // Edit lists do not shorten the media: the duration is that of every packet, priming included.
    std::uint64_t units = 0;
    for (const auto& p : packets) units += static_cast<std::uint64_t>(probe.Int(p, "duration"));
    units = std::max(units, static_cast<std::uint64_t>(probe.Int(s, "duration_ts")));
    // ffprobe shortens some durations to the edit list; the reader does not follow edits.
    EXPECT_NEAR(static_cast<double>(t.durationUnits), static_cast<double>(units), units * 2e-3 + 4);
    // The sample total follows the whole milliseconds of the duration.
    const double seconds = static_cast<double>(units) / t.mediaTimeScale;
    EXPECT_NEAR(static_cast<double>(t.sampleTotal), seconds * t.waveFormat.samplesPerSec,
                t.waveFormat.samplesPerSec / 1000.0 + 1);

    std::uint64_t total = 0;
    for (const auto& p : packets) total += static_cast<std::uint64_t>(probe.Int(p, "size"));
    // Constant-size sound is read as the bytes its chunks hold, which may end with a partial packet
    // that ffmpeg leaves out; packetised sound must match exactly.
    const std::uint64_t slack = t.HasSizeTable() ? 0 : t.constantSampleSize * 64u * t.waveFormat.channels;
    EXPECT_GE(t.totalMediaBytes, total);
    EXPECT_LE(t.totalMediaBytes, total + slack);
    if (t.HasSizeTable()) {
        ASSERT_EQ(t.sampleSizes.size(), packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(t.sampleSizes[i], static_cast<std::uint32_t>(probe.Int(packets[i], "size"))) << i;
        }
    }

    // Whole chunks, one after the other, give the stream's bytes.
    ASSERT_TRUE(movie.SeekSample(index, 0));
    Bytes all;
    Bytes buffer;
    for (int guard = 0; guard < 100000; ++guard) {
        const std::uint32_t n = movie.NextReadSize(index, 0);
        if (n == 0) break;
        buffer.assign(n, 0);
        const std::uint32_t got = movie.Read(index, buffer, 0);
        if (got == 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(all.size(), t.totalMediaBytes);
    ASSERT_GE(all.size(), data.size());
    all.resize(data.size());
    EXPECT_TRUE(all == Delivered(t, data)) << "the bytes read differ from ffmpeg's packets";
    EXPECT_NEAR(static_cast<double>(t.cursor.currentSample), static_cast<double>(t.sampleTotal),
                t.waveFormat.samplesPerSec / 1000.0 + 1);
}

TEST(ReferenceMovies, MatchFfprobe) {
    const auto names = FixtureList();
    ASSERT_FALSE(names.empty()) << "no fixtures in " << FixtureDir() << ": run the container_fixtures test first";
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
