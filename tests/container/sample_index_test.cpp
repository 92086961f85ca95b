// Seeking and reading through the track cursor, checked against ffprobe's packet positions and the
// bytes ffmpeg copies out of the same movies.
#include <gtest/gtest.h>

#include "container/four_cc.h"
#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

// Turns the cursor, a chunk index plus an offset within that chunk, into the absolute file
// position of the next byte to be read, so it can be compared with ffprobe's "pos". An offset that
// has reached the chunk's size means the next chunk's start when one follows, since chunks need
// not be adjacent in the file. In the last chunk it stays just past the data.
std::uint64_t CursorFilePosition(const TrackInfo& t) {
    const ReadingCursor& c = t.cursor;
    // Must come before the map is indexed. The all-ones value cannot equal a packet's position, so
    // a cursor outside the map fails the comparison.
    if (c.currentChunk >= t.chunkMap.size()) return ~0ull;
    const ChunkMapEntry& chunk = t.chunkMap[c.currentChunk];
    if (c.offsetInChunk < chunk.size || c.currentChunk + 1 == t.chunkMap.size())
        return chunk.offset + c.offsetInChunk;
    return t.chunkMap[c.currentChunk + 1].offset;
}

// One fixture seen from both sides: the movie opened by the reader, and ffprobe's records with the
// packet bytes of each stream. Element i of the data belongs to stream i, which the tests also use
// as the track index.
struct Reference {
    MovieFile movie;
    Probe probe;
    std::vector<Bytes> data;
    explicit Reference(const std::string& name) {
        // "lqt_jpeg_twos.mov" gives the base "lqt_jpeg_twos", from which the names
        // "lqt_jpeg_twos.probe" and "lqt_jpeg_twos.s0.bin" are built.
        const std::string base = name.substr(0, name.rfind('.'));
        probe = LoadProbe(FixturePath(base + ".probe"));
        for (std::size_t i = 0; i < probe.streams.size(); ++i) {
            data.push_back(ReadFileBytes(FixturePath(base + ".s" + std::to_string(i) + ".bin")));
        }
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // open is recorded and the test goes on.
        EXPECT_EQ(movie.Open(FixturePath(name).c_str()), S_OK) << "fixture " << name << " missing?";
    }
    // Offset of a packet within the stream's copied-out bytes, not within the movie file: the
    // sizes of the packets before it added up. With sizes 100, 101 and 102, index 2 gives 201. An
    // index equal to a count of packets therefore also gives the total size of that many packets
    // from the start.
    std::uint64_t PacketStart(int stream, std::size_t index) const {
        std::uint64_t offset = 0;
        const auto& packets = probe.packets.at(stream);
        for (std::size_t i = 0; i < index; ++i)
            offset += static_cast<std::uint64_t>(probe.Int(packets[i], "size"));
        return offset;
    }
};

TEST(SampleIndex, SeekFrameLandsOnEveryFramesPacket) {
    for (const char* name : {"ff_mov_mp4v_aac.mov", "ff_mp4_mp4v_aac_fast.mp4",
                             "ff_mov_two_video.mov", "lqt_jpeg_twos.mov"}) {
        SCOPED_TRACE(name);
        Reference ref(name);
        const TrackInfo& t = *ref.movie.Track(0);
        const auto& packets = ref.probe.packets.at(0);
        // Backwards, so every seek moves the cursor away from where reading left it.
        for (std::size_t k = packets.size(); k-- > 0;) {
            SCOPED_TRACE("frame " + std::to_string(k));
            ASSERT_TRUE(ref.movie.SeekFrame(0, static_cast<std::int64_t>(k)));
            EXPECT_EQ(t.cursor.currentSample, k);
            const auto dts = static_cast<std::uint64_t>(ref.probe.Int(packets[k], "dts"));
            // Media units become whole milliseconds, rounded down. The dts is used as it stands,
            // so the fixtures listed here need a first packet at dts 0.
            EXPECT_EQ(t.cursor.currentTime, dts * 1000 / t.mediaTimeScale);
            // Checked before the read below, which moves the cursor on.
            ASSERT_EQ(CursorFilePosition(t),
                      static_cast<std::uint64_t>(ref.probe.Int(packets[k], "pos")));
            const std::uint32_t size = ref.movie.NextReadSize(0, 0);
            ASSERT_EQ(size, static_cast<std::uint32_t>(ref.probe.Int(packets[k], "size")));
            Bytes buffer(size);
            ASSERT_EQ(ref.movie.Read(0, buffer, size), size);
            const auto start =
                ref.data[0].begin() + static_cast<std::ptrdiff_t>(ref.PacketStart(0, k));
            ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), start));
        }
    }
}

TEST(SampleIndex, SeekFrameClampsToTheTrack) {
    Reference ref("ff_mp4_mp4v_only.mp4");
    const TrackInfo& t = *ref.movie.Track(0);
    // The frame count itself is a valid target, one past the last frame. Larger values are brought
    // back to it and negative ones to 0, and the seek still succeeds.
    ASSERT_TRUE(ref.movie.SeekFrame(0, static_cast<std::int64_t>(t.sampleTotal)));
    EXPECT_EQ(ref.movie.NextReadSize(0, 0), 0u) << "at the frame count the cursor is at the end";
    Bytes buffer(4096);
    EXPECT_EQ(ref.movie.Read(0, buffer, 4096), 0u);
    ASSERT_TRUE(ref.movie.SeekFrame(0, t.sampleTotal + 100));
    EXPECT_EQ(t.cursor.currentSample, t.sampleTotal);
    ASSERT_TRUE(ref.movie.SeekFrame(0, -5));
    EXPECT_EQ(t.cursor.currentSample, 0u);
    EXPECT_EQ(t.cursor.currentTime, 0u);
    EXPECT_EQ(ref.movie.NextReadSize(0, 0), t.SampleSize(0));
}

TEST(SampleIndex, ReadOfZeroBytesTakesTheRestOfTheChunk) {
    Reference ref("ff_mp4_mp4v_only.mp4");
    const TrackInfo& t = *ref.movie.Track(0);
    // The first chunk of several frames; the cursor goes to its second frame.
    std::size_t c = 0;
    std::uint64_t frame = 0;
    // Leaves in "frame" the zero-based index of the first frame of chunk c. With chunks of 1, 1
    // and 3 frames it stops at c = 2 with frame = 2, and the seek goes to frame 3.
    while (c < t.chunkMap.size() && t.SamplesInChunk(c) < 2)
        frame += t.SamplesInChunk(c++);
    ASSERT_LT(c, t.chunkMap.size());
    ASSERT_TRUE(ref.movie.SeekFrame(0, static_cast<std::int64_t>(frame + 1)));
    const std::uint32_t rest = t.chunkMap[c].size - t.SampleSize(frame);
    // Larger than the chunk, so a read running on into the next chunk would show in the returned
    // count.
    Bytes buffer(t.chunkMap[c].size + 100);
    EXPECT_EQ(ref.movie.Read(0, buffer, 0), rest);
    const auto start =
        ref.data[0].begin() + static_cast<std::ptrdiff_t>(ref.PacketStart(0, frame + 1));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + rest, start));
    // The buffer bounds what a read may write, whatever the count asks for.
    Bytes small(10);
    ASSERT_TRUE(ref.movie.SeekFrame(0, 0));
    EXPECT_EQ(ref.movie.Read(0, small, 0), 10u);
}

TEST(SampleIndex, PacketisedSoundSeeksToThePacketHoldingTheSample) {
    for (const char* name : {"ff_mov_mp4v_aac.mov", "ff_mp4_mp4v_aac.mp4", "ff_mov_mp4v_mp3.mov",
                             "gst_s263_amr.3gp"}) {
        SCOPED_TRACE(name);
        Reference ref(name);
        const int track = 1;
        const TrackInfo& t = *ref.movie.Track(track);
        ASSERT_TRUE(t.HasSizeTable());
        const auto& packets = ref.probe.packets.at(track);
        // Taken from the second packet, so the stream needs at least two. The expectations below
        // hold only if every packet up to the one sought has this length.
        const std::uint64_t perPacket =
            static_cast<std::uint64_t>(ref.probe.Int(packets[1], "duration"));
        // Lets ffprobe's durations, given in media units, be used as sample counts.
        ASSERT_EQ(t.mediaTimeScale, t.waveFormat.samplesPerSec);
        for (std::uint64_t sample : std::vector<std::uint64_t>{
                 0, 1, perPacket - 1, perPacket, 5 * perPacket + 7, t.sampleTotal / 2}) {
            SCOPED_TRACE("sample " + std::to_string(sample));
            ASSERT_TRUE(ref.movie.SeekSample(track, static_cast<std::int64_t>(sample)));
            // A seek goes back to the start of the packet holding the sample. With 1024 samples a
            // packet, sample 5127 is in packet 5, and the cursor reports sample 5120, not 5127.
            const std::size_t p = static_cast<std::size_t>(sample / perPacket);
            EXPECT_EQ(CursorFilePosition(t),
                      static_cast<std::uint64_t>(ref.probe.Int(packets[p], "pos")));
            EXPECT_EQ(t.cursor.currentSample, p * perPacket);
            EXPECT_EQ(t.cursor.currentTime, p * perPacket * 1000 / t.waveFormat.samplesPerSec);
            Bytes buffer(ref.movie.NextReadSize(track, 0));
            const std::uint32_t got = ref.movie.Read(track, buffer, 0);
            ASSERT_GT(got, 0u);
            const auto start =
                ref.data[track].begin() + static_cast<std::ptrdiff_t>(ref.PacketStart(track, p));
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, start));
            // After the read the cursor's sample is that of the packet boundary it reached.
            EXPECT_EQ(t.cursor.currentSample % perPacket, 0u);
            // Together with the check above, the cursor has advanced by at least one whole packet.
            EXPECT_GT(t.cursor.currentSample, p * perPacket);
        }
    }
}

TEST(SampleIndex, ConstantSizeSoundSeeksByFrameBytes) {
    struct Case {
        const char* name;
        std::uint32_t samplesPerPacket;
        std::uint32_t packetBytes;
    };
    // 16-bit stereo PCM (4 bytes per sample), 8-bit PCM, stereo IMA ADPCM (68 bytes per 64
    // samples), libquicktime's 16-bit mono PCM stored with a sample size of 1.
    for (const Case& c : {Case{"ff_mov_svq1_twos.mov", 1, 4}, Case{"ff_mov_h263_raw.mov", 1, 1},
                          Case{"ff_mov_mp4v_ima4.mov", 64, 68}, Case{"lqt_jpeg_twos.mov", 1, 2},
                          Case{"ff_mov_mp4v_s8.mov", 1, 1}}) {
        SCOPED_TRACE(c.name);
        Reference ref(c.name);
        const int track = 1;
        const TrackInfo& t = *ref.movie.Track(track);
        for (std::uint64_t sample : std::vector<std::uint64_t>{0, 640, 12345, t.sampleTotal / 2}) {
            SCOPED_TRACE("sample " + std::to_string(sample));
            ASSERT_TRUE(ref.movie.SeekSample(track, static_cast<std::int64_t>(sample)));
            // Unlike packetised sound, the cursor keeps the exact sample asked for, even inside an
            // IMA packet.
            EXPECT_EQ(t.cursor.currentSample, sample);
            EXPECT_EQ(t.cursor.currentTime, sample * 1000 / t.waveFormat.samplesPerSec);
            // The division comes first, to round down to a packet. For IMA, sample 12345 is in
            // packet 192, so the bytes start at 192 * 68 = 13056.
            const std::uint64_t at = sample / c.samplesPerPacket * c.packetBytes;
            Bytes buffer(512);
            ASSERT_EQ(ref.movie.Read(track, buffer, 512), 512u);
            Bytes expected(ref.data[track].begin() + static_cast<std::ptrdiff_t>(at),
                           ref.data[track].begin() + static_cast<std::ptrdiff_t>(at + 512));
            // The file holds the bytes as stored, while the reader swaps 16-bit items, so the
            // expectation is swapped too.
            if (t.readItemSize == 2) {
                for (std::size_t i = 0; i + 1 < expected.size(); i += 2)
                    std::swap(expected[i], expected[i + 1]);
            }
            // Flipping the top bit moves signed bytes to the unsigned range: 0x80 (-128) becomes 0
            // and 0 becomes 0x80.
            if (t.signedBytesToUnsigned) {
                for (auto& b : expected)
                    b ^= 0x80;
            }
            EXPECT_TRUE(buffer == expected);
            // Multiplying before dividing keeps the part of a packet: for IMA, 512 * 64 / 68
            // advances 481 samples, where dividing first would give 448.
            EXPECT_EQ(t.cursor.currentSample, sample + 512 * c.samplesPerPacket / c.packetBytes);
        }
    }
}

TEST(SampleIndex, NextReadSizeCoversWholePacketsOfTheSamplesWanted) {
    struct Case {
        const char* name;
        std::int64_t wanted;
        std::size_t packets;  // packets of ffprobe's list that the size must cover, from the start
    };
    // AAC: 1024 samples a packet, so 3000 samples take 3 packets, 1 sample one packet.
    for (const Case& c : {Case{"ff_mp4_mp4v_aac.mp4", 3000, 3}, Case{"ff_mp4_mp4v_aac.mp4", 1, 1},
                          Case{"ff_mov_mp4v_mp3.mov", 1152 * 4, 4}}) {
        SCOPED_TRACE(c.name);
        Reference ref(c.name);
        ASSERT_TRUE(ref.movie.SeekSample(1, 0));
        // The packet count passed as an index gives the summed size of those first packets.
        EXPECT_EQ(ref.movie.NextReadSize(1, c.wanted), ref.PacketStart(1, c.packets));
    }
    // Constant-size sound: whole sample frames (4 bytes of 16-bit stereo, 68-byte IMA packets).
    struct FrameCase {
        const char* name;
        std::int64_t wanted;
        std::uint32_t bytes;
    };
    // Here a partial packet is left out, whereas packetised sound rounds up: 200 IMA samples hold
    // three whole packets of 64, so 204 bytes are expected, not 272.
    for (const FrameCase& c : {FrameCase{"ff_mov_svq1_twos.mov", 1023, 4092},
                               FrameCase{"ff_mov_mp4v_ima4.mov", 200, 3 * 68},
                               FrameCase{"lqt_jpeg_twos.mov", 1001, 2002}}) {
        SCOPED_TRACE(c.name);
        Reference ref(c.name);
        ASSERT_TRUE(ref.movie.SeekSample(1, 0));
        EXPECT_EQ(ref.movie.NextReadSize(1, c.wanted), c.bytes);
        // Zero samples wanted means the rest of the chunk, which is all of it with the cursor at
        // its start.
        EXPECT_EQ(ref.movie.NextReadSize(1, 0), ref.movie.CurrentChunkSize(1));
    }
}

TEST(SampleIndex, OperationsFailOutsideTheTrackList) {
    Reference ref("ff_mov_aac_only.mov");
    Bytes buffer(16);
    // The fixture has a single track, so 1 is the first index past the end. Each operation reports
    // failure by its return value, false or 0.
    for (int track : {-1, 1, 1000}) {
        EXPECT_FALSE(ref.movie.SeekFrame(track, 0));
        EXPECT_FALSE(ref.movie.SeekSample(track, 0));
        EXPECT_EQ(ref.movie.NextReadSize(track, 10), 0u);
        EXPECT_EQ(ref.movie.CurrentChunkSize(track), 0u);
        EXPECT_EQ(ref.movie.Read(track, buffer, 16), 0u);
    }
}

}  // namespace
}  // namespace zep::test
