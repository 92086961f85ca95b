// The size the reader gives each chunk, seen through the bytes it reads: a video track of
// constant-size samples reads each sample at its chunk's offset plus its index in the chunk times
// the size, whatever lies between the chunks, while uncompressed sound keeps reaching to the next
// chunk of any track (capped at its sample frames).
#include <gtest/gtest.h>

#include "container/movie_file.h"
#include "synthetic_movie.h"

namespace zep::test {
namespace {

constexpr int kVideo = 0;
constexpr int kSound = 1;
constexpr std::uint32_t kFrameBytes = 100;

// Ten frames of 100 bytes (frame f holds the byte f), three to a chunk, each video chunk followed
// by 37 bytes of filler that belong to no track, then a chunk of 500 sound samples (16 bits, each
// the number of its sample) and 11 more bytes of filler.
SyntheticMovie PaddedChunks() {
    SyntheticMovie m;
    m.video.stsd = SampleDescriptions({VideoDescription("dvc ", 720, 480)});
    m.video.stts = {{10, 20}};
    m.video.stss = {};
    m.video.stsc = {{1, 3, 1}, {4, 1, 1}};
    m.video.constantSize = kFrameBytes;
    m.video.sampleCount = 10;
    m.video.sizes.clear();
    m.video.stco.clear();
    m.sound.stsc = {{1, 500, 1}};
    m.sound.stco.clear();
    m.payload.clear();
    std::uint32_t offset = SyntheticMovie::kMediaStart;
    int frame = 0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        m.video.stco.push_back(offset);
        for (int i = 0; i < (chunk < 3 ? 3 : 1); ++i, ++frame)
            m.payload.insert(m.payload.end(), kFrameBytes, static_cast<std::uint8_t>(frame));
        m.payload.insert(m.payload.end(), 37, 0xEE);
        offset += (chunk < 3 ? 3 : 1) * kFrameBytes + 37;
        m.sound.stco.push_back(offset);
        for (int s = 0; s < 500; ++s) {
            const int value = chunk * 500 + s;
            m.payload.push_back(static_cast<std::uint8_t>(value >> 8));
            m.payload.push_back(static_cast<std::uint8_t>(value));
        }
        m.payload.insert(m.payload.end(), 11, 0xDD);
        offset += 1000 + 11;
    }
    return m;
}

TEST(ChunkSizes, ConstantSizeVideoSkipsWhatLiesBetweenChunks) {
    const std::string path = ScratchPath("padded_chunks.mov");
    WriteFileBytes(path, PaddedChunks().Build());
    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    ASSERT_EQ(movie.Tracks().size(), 2u);
    ASSERT_EQ(movie.Tracks()[kVideo].sampleTotal, 10u);

    // Read from the start and after a seek to every frame.
    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE("from frame " + std::to_string(start));
        ASSERT_TRUE(movie.SeekFrame(kVideo, start));
        for (int f = start; f < 10; ++f) {
            ASSERT_EQ(movie.NextReadSize(kVideo, 0), kFrameBytes) << "frame " << f;
            Bytes frame(kFrameBytes);
            ASSERT_EQ(movie.Read(kVideo, frame, kFrameBytes), kFrameBytes) << "frame " << f;
            EXPECT_EQ(frame, Bytes(kFrameBytes, static_cast<std::uint8_t>(f))) << "frame " << f;
        }
        EXPECT_EQ(movie.NextReadSize(kVideo, 0), 0u);
    }

    // The sound reads its 2000 samples in order, none of the filler after its chunks.
    ASSERT_TRUE(movie.SeekSample(kSound, 0));
    Bytes all;
    for (int chunk = 0; chunk < 4; ++chunk) {
        Bytes block(movie.NextReadSize(kSound, 0));
        ASSERT_EQ(block.size(), 1000u) << "chunk " << chunk;
        ASSERT_EQ(movie.Read(kSound, block, 0), 1000u);
        all.insert(all.end(), block.begin(), block.end());
    }
    ASSERT_EQ(all.size(), 4000u);
    for (int s = 0; s < 2000; ++s) {
        // "twos" reads as little-endian 16-bit samples.
        ASSERT_EQ(all[2 * s] | (all[2 * s + 1] << 8), s) << "sample " << s;
    }
}

}  // namespace
}  // namespace zep::test
