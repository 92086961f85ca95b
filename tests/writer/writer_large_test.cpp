// A movie whose media data cross 4 GiB: "mdat" takes the 64-bit size (the "wide" atom's 8 bytes
// become its size field) and the tracks whose chunks lie past 4 GiB get "co64". (Our reader takes
// the low 32 bits of atom sizes and so reads movies up to 4 GiB only.) The media are mostly
// zero samples, which the writer leaves as holes, so the file is sparse where the file system
// allows. check_large.py then reads it with ffprobe. Long: it is labelled so ("ctest -LE long"
// leaves it out).
#include <gtest/gtest.h>

#include <fstream>

#include "recorded_streams.h"
#include "writer_test_support.h"

namespace zep::test {
namespace {

constexpr std::uint32_t kZeroSample = 64u << 20;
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
        positions.push_back(16 + writer.MediaBytes());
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
    const std::uint64_t soundAfter = 16 + writer.MediaBytes();
    ASSERT_EQ(writer.AddSample(1, sound.data(), 1600, 800, false), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(addFrame(recorded.packets[static_cast<std::size_t>(3 + i)]), S_OK);
    ASSERT_GT(positions.back(), 0x100000000ull);
    ASSERT_EQ(writer.Finish(), S_OK);

    std::ifstream file(path, std::ios::binary);
    std::uint8_t head[16] = {};
    file.read(reinterpret_cast<char*>(head), 16);
    EXPECT_EQ(LoadU32(head), 1u);
    EXPECT_EQ(std::memcmp(head + 4, "mdat", 4), 0);
    EXPECT_EQ(LoadU64(head + 8), positions.back() + frames.back().size());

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
}

}  // namespace
}  // namespace zep::test
