// A movie whose media data cross 4 GiB: "mdat" takes the 64-bit size (the "wide" atom's 8 bytes
// become its size field) and the tracks whose chunks lie past 4 GiB get "co64". Our reader opens
// it again and reads the samples on both sides of 4 GiB. The media are mostly zero samples, which
// the writer leaves as holes, so the file is sparse where the file system allows. check_large.py
// then reads it with ffprobe. Long: it is labelled so ("ctest -LE long" leaves it out).
#include <gtest/gtest.h>

#include <fstream>

#include "container/atom_tree.h"

#include "recorded_streams.h"
#include "writer_test_support.h"

namespace zep::test {
namespace {

constexpr std::uint32_t kZeroSample = 64u << 20;
// A .mov begins with its 20-byte "ftyp"; the media follow "wide" and the header of "mdat".
constexpr std::uint64_t kWideOffset = 20;
constexpr std::uint64_t kMediaStart = kWideOffset + 16;
constexpr int kZeroSamples = 65;  // 65 x 64 MiB = 4.0625 GiB

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

TEST(WriterLarge, MediaDataPastFourGiB) {
    // Real MPEG-4 frames around the zero samples, so that a reader probing the stream decodes.
    const RecordedStream recorded = LoadRecordedStream(FixtureDir(), "ff_mp4_mp4v_only.mp4", 0);
    ASSERT_TRUE(recorded.ok) << "missing fixture ff_mp4_mp4v_only.mp4";
    ASSERT_GE(recorded.packets.size(), 6u);
    MovieFile source;
    ASSERT_EQ(source.Open(FixturePath("ff_mp4_mp4v_only.mp4").c_str()), S_OK);
    const std::string path = WrittenPath("large.mov");
    MovieWriter writer;
    ASSERT_EQ(writer.Create(path.c_str()), S_OK);
    VideoFormat format = source.Tracks().at(0).videoFormat;
    format.frameRate = 25;
    ASSERT_EQ(writer.DefineTrack(0, format), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(1, 1, 8000, 16)), S_OK);
    const Bytes zeros(kZeroSample, 0);
    // The frames written, but only the recorded ones are kept (the zero samples hold 4 GiB).
    std::vector<Bytes> frames;
    std::vector<std::uint64_t> positions;
    auto addFrame = [&](const Bytes& frame) {
        positions.push_back(kMediaStart + writer.MediaBytes());
        frames.push_back(&frame == &zeros ? Bytes() : frame);
        return writer.AddSample(0, frame.data(), static_cast<std::uint32_t>(frame.size()), 1,
                                frames.size() == 1);
    };
    const Bytes sound = Pattern(1600, 99);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(addFrame(recorded.packets[static_cast<std::size_t>(i)]), S_OK);
    ASSERT_EQ(writer.AddSample(1, sound.data(), 1600, 800, false), S_OK);
    for (int i = 0; i < kZeroSamples; ++i)
        ASSERT_EQ(addFrame(zeros), S_OK) << "zero sample " << i;
    const std::uint64_t soundAfter = kMediaStart + writer.MediaBytes();
    ASSERT_EQ(writer.AddSample(1, sound.data(), 1600, 800, false), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(addFrame(recorded.packets[static_cast<std::size_t>(3 + i)]), S_OK);
    ASSERT_GT(positions.back(), 0x100000000ull);
    ASSERT_EQ(writer.Finish(), S_OK);

    std::ifstream file(path, std::ios::binary);
    std::uint8_t head[16] = {};
    file.seekg(kWideOffset);
    file.read(reinterpret_cast<char*>(head), 16);
    EXPECT_EQ(LoadU32(head), 1u);
    EXPECT_EQ(std::memcmp(head + 4, "mdat", 4), 0);
    EXPECT_EQ(LoadU64(head + 8), positions.back() + frames.back().size() - kWideOffset);

    // What ffprobe must find: the positions, sizes and bytes of the samples past 4 GiB.
    std::ofstream expect(WrittenPath("large.expect"));
    for (std::size_t f = frames.size() - 3; f < frames.size(); ++f) {
        expect << "0 " << f << " " << positions[f] << " " << frames[f].size() << " ";
        for (std::size_t i = 0; i < frames[f].size(); ++i)
            expect << static_cast<int>(frames[f][i]) << (i + 1 < frames[f].size() ? "," : "");
        expect << "\n";
    }
    expect << "1 1 " << soundAfter << " " << sound.size() << " ";
    for (std::size_t i = 0; i < sound.size(); ++i)
        expect << static_cast<int>(sound[i]) << (i + 1 < sound.size() ? "," : "");
    expect << "\ncount 0 " << frames.size() << "\n";
    expect.close();

    // Our reader: the "moov" after the 64-bit "mdat", every frame and both sound chunks, the
    // samples past 4 GiB with the bytes written.
    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    ASSERT_TRUE(movie.HasMediaData());
    EXPECT_EQ(movie.MediaData().size, LoadU64(head + 8));
    EXPECT_LT(movie.MediaData().End(), movie.File().Size()) << "the header follows the media";
    ASSERT_EQ(movie.TrackCount(), 2u);
    const TrackInfo& video = movie.Tracks()[0];
    ASSERT_TRUE(video.IsVideo());
    ASSERT_EQ(video.sampleTotal, frames.size());
    for (std::size_t f :
         {std::size_t{0}, std::size_t{2}, std::size_t{3}, frames.size() - 3, frames.size() - 1}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(movie.SeekFrame(0, static_cast<std::int64_t>(f)));
        const std::uint32_t size = movie.NextReadSize(0, 0);
        const std::size_t written = f >= 3 && f < 3 + kZeroSamples ? kZeroSample : frames[f].size();
        ASSERT_EQ(size, written);
        if (written == kZeroSample) continue;  // a hole: no need to read 64 MiB of zeros
        Bytes got(size);
        ASSERT_EQ(movie.Read(0, got, size), size);
        EXPECT_EQ(got, frames[f]);
    }
    ASSERT_TRUE(movie.SeekSample(1, 800));
    Bytes got(sound.size());
    ASSERT_EQ(movie.Read(1, got, static_cast<std::uint32_t>(got.size())), got.size());
    EXPECT_EQ(got, sound);

    // The atom listing (zepqt atoms): the whole 64-bit sizes and offsets, the chunk offsets past
    // 4 GiB, and no walk that stops early.
    std::string listing;
    ASSERT_TRUE(DescribeAtomTree(path.c_str(), listing));
    const std::uint64_t mdatSize = LoadU64(head + 8);
    EXPECT_NE(listing.find("\nmdat size=" + std::to_string(mdatSize) + " at=20\n"),
              std::string::npos)
        << listing;
    const std::uint64_t moov = kWideOffset + mdatSize;
    EXPECT_NE(listing.find("moov size=" + std::to_string(movie.File().Size() - moov) +
                           " at=" + std::to_string(moov) + "\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(" " + std::to_string(positions[frames.size() - 3]) + "\n"),
              std::string::npos)
        << "the last chunk's offset in \"co64\"\n"
        << listing;
    EXPECT_EQ(listing.find("stopped"), std::string::npos) << listing;
}

}  // namespace
}  // namespace zep::test
