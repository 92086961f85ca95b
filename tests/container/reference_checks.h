// Comparisons of a track read by the container with ffprobe's reading of the same movie, shared by
// the tests of movies made at test time and of real-world movies.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "container/four_cc.h"
#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {

inline double Rational(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::stod(text);
    const double den = std::stod(text.substr(slash + 1));
    return den == 0 ? 0 : std::stod(text.substr(0, slash)) / den;
}

inline std::uint64_t CursorFilePosition(const TrackInfo& t) {
    const ReadingCursor& c = t.cursor;
    if (c.currentChunk >= t.chunkMap.size()) return 0;
    const ChunkMapEntry& chunk = t.chunkMap[c.currentChunk];
    if (c.offsetInChunk < chunk.size || c.currentChunk + 1 == t.chunkMap.size())
        return chunk.offset + c.offsetInChunk;
    return t.chunkMap[c.currentChunk + 1].offset;
}

// The bytes the reader delivers for a stream whose packets ffmpeg copied out as stored.
inline Bytes Delivered(const TrackInfo& t, Bytes stored) {
    if (t.readItemSize == 2) {
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2)
            std::swap(stored[i], stored[i + 1]);
    }
    if (t.signedBytesToUnsigned) {
        for (auto& b : stored)
            b ^= 0x80;
    }
    return stored;
}

inline void CheckVideo(MovieFile& movie, int index, const Probe& probe, const Bytes& data) {
    const TrackInfo& t = *movie.Track(index);
    const ProbeRecord& s = probe.streams[index];
    auto packets = probe.packets.at(index);
    // ffmpeg repeats a cover picture ("attached_pic") as an extra packet.
    const bool coverPicture =
        s.count("disposition:attached_pic") && s.at("disposition:attached_pic") == "1";
    if (coverPicture) {
        packets.resize(std::min<std::size_t>(packets.size(),
                                             static_cast<std::size_t>(probe.Int(s, "nb_frames"))));
    }
    ASSERT_TRUE(t.IsVideo());
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(FourCCText(t.CodecCode()), s.at("codec_tag_string"));
    EXPECT_EQ(FourCCText(t.videoFormat.codecCode),
              t.CodecCode() == FourCC("s263") ? "h263" : FourCCText(t.CodecCode()));
    EXPECT_EQ(t.videoFormat.width, static_cast<std::uint32_t>(probe.Int(s, "width")));
    EXPECT_EQ(t.videoFormat.height, static_cast<std::uint32_t>(probe.Int(s, "height")));
    EXPECT_EQ("1/" + std::to_string(t.mediaTimeScale), s.at("time_base"));
    // The header's frame count (none, or the "moov"'s alone, in a fragmented movie) is no more
    // than the frames of every packet.
    EXPECT_GE(static_cast<long long>(t.sampleTotal), probe.Int(s, "nb_frames"));
    EXPECT_EQ(t.sampleTotal, packets.size());
    // Each frame lasts until the next one is decoded (ffprobe's durations of fragments are its
    // defaults); the last one as ffprobe says.
    std::uint64_t units = static_cast<std::uint64_t>(probe.Int(packets.back(), "duration"));
    for (std::size_t i = 0; i + 1 < packets.size(); ++i)
        units += static_cast<std::uint64_t>(probe.Int(packets[i + 1], "dts") -
                                            probe.Int(packets[i], "dts"));
    EXPECT_EQ(t.durationUnits, units);
    EXPECT_NEAR(static_cast<double>(t.durationMs), units * 1000.0 / t.mediaTimeScale, 1.0);
    // The frame rate divides the time scale by the whole media units per frame.
    const std::uint64_t perFrame = units / packets.size();
    EXPECT_DOUBLE_EQ(t.videoFormat.frameRate,
                     static_cast<double>(t.mediaTimeScale) / static_cast<double>(perFrame));

    // Composition offsets: each frame is shown as long after it is decoded as ffprobe says.
    {
        std::vector<long long> offsets;
        for (const CompositionOffsetEntry& e : t.compositionOffsets)
            for (std::uint32_t n = 0; n < e.sampleCount && offsets.size() < packets.size(); ++n)
                offsets.push_back(e.offset);
        offsets.resize(packets.size(), 0);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const long long shown = probe.Int(packets[i], "pts") - probe.Int(packets[i], "dts");
            ASSERT_EQ(offsets[i], shown) << "composition offset of frame " << i;
        }
    }

    std::set<std::uint32_t> keys;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].at("flags").find('K') != std::string::npos)
            keys.insert(static_cast<std::uint32_t>(i + 1));
    }
    if (t.syncSamples.empty()) {
        EXPECT_EQ(keys.size(), packets.size())
            << "a track without a sync table has only key frames";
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
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(),
                               data.begin() + static_cast<std::ptrdiff_t>(dataOffset)));
        dataOffset += size;
        EXPECT_EQ(t.cursor.currentSample, i + 1);
    }
    EXPECT_EQ(movie.NextReadSize(index, 0), 0u) << "after the last frame";
    if (!coverPicture) {
        EXPECT_EQ(dataOffset, data.size());
    }
    EXPECT_EQ(t.cursor.currentTime, t.durationMs);
}

inline void CheckSound(MovieFile& movie, int index, const Probe& probe, const Bytes& data) {
    const TrackInfo& t = *movie.Track(index);
    const ProbeRecord& s = probe.streams[index];
    const auto& packets = probe.packets.at(index);
    ASSERT_TRUE(t.IsSound());
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(FourCCText(t.CodecCode()), s.at("codec_tag_string"));
    EXPECT_EQ("1/" + std::to_string(t.mediaTimeScale), s.at("time_base"));
    EXPECT_EQ(t.waveFormat.samplesPerSec, static_cast<std::uint32_t>(probe.Int(s, "sample_rate")));
    EXPECT_EQ(t.waveFormat.channels, static_cast<std::uint32_t>(probe.Int(s, "channels")));
    // Edit lists do not shorten the media: the duration is that of every packet, priming included.
    std::uint64_t units = 0;
    for (const auto& p : packets)
        units += static_cast<std::uint64_t>(probe.Int(p, "duration"));
    units = std::max(units, static_cast<std::uint64_t>(probe.Int(s, "duration_ts")));
    // ffprobe shortens some durations to the edit list (encoder priming of up to 2112 samples); the
    // reader does not follow edits.
    const double slackUnits = units * 2e-3 + 2112.0 * t.mediaTimeScale / t.waveFormat.samplesPerSec;
    EXPECT_NEAR(static_cast<double>(t.durationUnits), static_cast<double>(units), slackUnits);
    // The sample total follows the whole milliseconds of the duration.
    const double seconds = static_cast<double>(units) / t.mediaTimeScale;
    EXPECT_NEAR(static_cast<double>(t.sampleTotal), seconds * t.waveFormat.samplesPerSec,
                t.waveFormat.samplesPerSec / 1000.0 + 1 +
                    slackUnits * t.waveFormat.samplesPerSec / t.mediaTimeScale);

    std::uint64_t total = 0;
    for (const auto& p : packets)
        total += static_cast<std::uint64_t>(probe.Int(p, "size"));
    // Constant-size sound is read as the bytes its chunks hold, which may end with a partial packet
    // that ffmpeg leaves out; packetised sound must match exactly.
    const std::uint64_t slack =
        t.HasSizeTable() ? 0 : t.constantSampleSize * 64u * t.waveFormat.channels;
    EXPECT_GE(t.totalMediaBytes, total);
    EXPECT_LE(t.totalMediaBytes, total + slack);
    if (t.HasSizeTable()) {
        ASSERT_EQ(t.sampleSizes.size(), packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(t.sampleSizes[i], static_cast<std::uint32_t>(probe.Int(packets[i], "size")))
                << i;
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

}  // namespace zep::test
