// Sound descriptions that the reference writers do not produce, built with the atom builder: the
// AAC default descriptor, "ms"-prefixed codes carrying their own wave-format record, the table's
// catch-all format, and the packet layouts derived for version 0 descriptions.
#include <gtest/gtest.h>

#include "container/aac_default_descriptor.h"
#include "container/four_cc.h"
#include "container/movie_file.h"
#include "synthetic_movie.h"

namespace zep::test {
namespace {

// Tracks are looked up from zero in the order the "moov" holds them. Sound is written second, so
// its index is 1 although its track ID is 2.
constexpr int kSound = 1;

// Opens a synthetic movie whose sound track has the given description.
const TrackInfo& OpenWithSound(MovieFile& movie, const Bytes& description,
                               std::uint32_t constantSize = 2) {
    SyntheticMovie m;
    m.sound.stsd = SampleDescriptions({description});
    // Only the stated size changes. The sample count stays at 2000, so a size of 2 states 4000
    // bytes, which is exactly the sound in the payload, and a size of 1 states 2000.
    m.sound.constantSize = constantSize;
    const std::string path = ScratchPath("sound.mov");
    WriteFileBytes(path, m.Build());
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    EXPECT_EQ(movie.Open(path.c_str()), S_OK);
    return *movie.Track(kSound);
}

TEST(SoundDescription, AacDefaultDescriptorGivesItsTwoByteConfiguration) {
    const Bytes body(kAacDefaultDescriptor.begin(), kAacDefaultDescriptor.end());
    MovieFile movie;
    const TrackInfo& t =
        OpenWithSound(movie, SoundDescription("mp4a", 0, 2, 16, 44100, Atom("esds", body)));
    ASSERT_TRUE(t.finished);
    // Only the decoder configuration is left of the descriptor. Its bits read 00010 0100 0010:
    // AAC-LC, rate index 4 (44100 Hz) and 2 channels, which agrees with the description built
    // above.
    EXPECT_EQ(t.sampleDescriptions[0].extension, (Bytes{0x12, 0x10}));
    EXPECT_EQ(t.waveFormat.formatTag, 0xA106);
    // The wave format's extra bytes are the same configuration behind two zero bytes.
    EXPECT_EQ(t.waveFormat.extra, (Bytes{0, 0, 0x12, 0x10}));
    EXPECT_EQ(kAacDefaultDescriptor[kAacDefaultDescriptorConfigOffset], 0x12);
    // Version 0 AAC gets the fixed packet layout.
    const SampleDescription& d = t.sampleDescriptions[0];
    EXPECT_EQ(d.samplesPerPacket, 4096u);
    EXPECT_EQ(d.bytesPerFrame, 1536u);
}

// With its last six bytes gone the descriptor is no longer cut down to the two-byte configuration.
// The extension then keeps the atom's 8-byte header and the whole shortened body.
TEST(SoundDescription, EsdsWithoutSynchronisationDescriptorIsKeptWhole) {
    Bytes body(kAacDefaultDescriptor.begin(), kAacDefaultDescriptor.end() - 6);  // no tag 6
    MovieFile movie;
    const TrackInfo& t =
        OpenWithSound(movie, SoundDescription("mp4a", 0, 2, 16, 44100, Atom("esds", body)));
    EXPECT_EQ(t.sampleDescriptions[0].extension.size(), 8 + body.size());
}

TEST(SoundDescription, MsCodeCarriesItsOwnWaveFormat) {
    // "wave" holding "frma" and an atom with a little-endian wave-format record (MS ADPCM, tag 2).
    const Bytes record = {0x02, 0x00, 0x02, 0x00, 0x22, 0x56, 0,    0,    0x00, 0x10,
                          0,    0,    0x00, 0x04, 0x04, 0x00, 0x02, 0x00, 0xF4, 0x07};
    Bytes frmaAtom = Atom("frma", Bytes{'m', 's', 0, 2});
    AtomBuilder inner;
    // The type of this atom contains a zero byte, which would end a C string, so size and type are
    // written by hand. The size counts the 8 header bytes plus the 20 of the record, 28 in all.
    inner.U32(8 + static_cast<std::uint32_t>(record.size()))
        .U8('m')
        .U8('s')
        .U8(0)
        .U8(2)
        .Append(record);
    const Bytes wave = Container("wave", {frmaAtom, inner.bytes});
    Bytes description =
        SoundDescription("ms\x01\x01", 1, 2, 16, 22050, wave, {1024, 1024, 2048, 2});
    // The description was built with a four-character placeholder, since the real code has a zero
    // byte inside. Bytes 4 to 7, right after the 32-bit size, are the code. Patching them in place
    // leaves the size and all later offsets valid.
    description[4] = 'm';
    description[5] = 's';
    description[6] = 0;
    description[7] = 2;
    MovieFile movie;
    const TrackInfo& t = OpenWithSound(movie, description);
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(t.CodecCode(), 0x6D730002u);
    // From here on the expected values are those of the embedded record. The clearest sign is the
    // sample width: the description says 16 bits, the record says 4. The record's own extra size
    // is 2, so just its last two bytes, F4 07, remain as extra data.
    EXPECT_EQ(t.waveFormat.formatTag, 2);
    EXPECT_EQ(t.waveFormat.samplesPerSec, 22050u);
    EXPECT_EQ(t.waveFormat.blockAlign, 1024);
    EXPECT_EQ(t.waveFormat.bitsPerSample, 4);
    EXPECT_EQ(t.waveFormat.extra, (Bytes{0xF4, 0x07}));
}

TEST(SoundDescription, OtherCodesCarryTheirCodeAndPacketLayout) {
    MovieFile movie;
    const TrackInfo& t = OpenWithSound(
        movie,
        SoundDescription("QDM2", 1, 2, 16, 44100, Atom("QDCA", Bytes{9, 9}), {2048, 256, 512, 2}));
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(t.waveFormat.formatTag, 0x0FA1);
    // The catch-all takes the extension after its first atom header: here nothing.
    ASSERT_EQ(t.waveFormat.ExtraSize(), 24 + t.sampleDescriptions[0].extension.size());
    // The cast on the top byte makes the result unsigned. Without it a byte of 0x80 or more would
    // be shifted into the sign bit of an int.
    const auto le32 = [&](std::size_t at) {
        const Bytes& x = t.waveFormat.extra;
        return x[at] | (x[at + 1] << 8) | (x[at + 2] << 16) |
               (static_cast<std::uint32_t>(x[at + 3]) << 24);
    };
    // The extra data opens with six little-endian 32-bit values, 24 bytes in all: a zero, the
    // codec code, then the four packet numbers in the order they were given to the description.
    EXPECT_EQ(le32(0), 0u);
    EXPECT_EQ(le32(4), FourCC("QDM2"));
    EXPECT_EQ(le32(8), 2048u);
    EXPECT_EQ(le32(12), 256u);
    EXPECT_EQ(le32(16), 512u);
    EXPECT_EQ(le32(20), 2u);
    EXPECT_EQ(t.waveFormat.avgBytesPerSec, t.waveFormat.blockAlign * 44100u);
}

// A version 0 description has no packet fields, so the reader has to derive the layout from the
// code, the channels and the bits. For "ima4" a packet is 34 bytes for one channel, so a stereo
// frame is 2 × 34 = 68. For "twos" a stereo frame is 2 channels × 2 bytes = 4.
TEST(SoundDescription, VersionZeroPacketLayouts) {
    struct Case {
        const char* code;
        std::uint16_t channels;
        std::uint32_t samplesPerPacket, bytesPerPacket, bytesPerFrame, bytesPerSample;
    };
    for (const Case& c : {Case{"gsm ", 1, 320, 65, 65, 2}, Case{"ima4", 2, 64, 34, 68, 4},
                          Case{"alaw", 1, 1, 1, 1, 1}, Case{"twos", 2, 1, 1, 4, 1}}) {
        SCOPED_TRACE(c.code);
        MovieFile movie;
        const TrackInfo& t =
            OpenWithSound(movie, SoundDescription(c.code, 0, c.channels, 16, 8000));
        const SampleDescription& d = t.sampleDescriptions[0];
        EXPECT_EQ(d.samplesPerPacket, c.samplesPerPacket);
        EXPECT_EQ(d.bytesPerPacket, c.bytesPerPacket);
        EXPECT_EQ(d.bytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(d.bytesPerSample, c.bytesPerSample);
    }
}

TEST(SoundDescription, AmrIsEightKilohertzMonoWithPacketsFromItsBytes) {
    // 2000 samples at 8000 Hz over 4000 media bytes: 2000 × 32 ÷ 4000 = 16 samples per packet.
    MovieFile movie;
    // The description claims stereo at 50 Hz. Neither value may reach the wave format, which is
    // expected to say mono at 8000 Hz.
    const TrackInfo& t = OpenWithSound(movie, SoundDescription("samr", 0, 2, 16, 50));
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(t.waveFormat.formatTag, 0x136);
    EXPECT_EQ(t.waveFormat.channels, 1);
    EXPECT_EQ(t.waveFormat.samplesPerSec, 8000u);
    EXPECT_EQ(t.sampleTotal, 2000u);
    EXPECT_EQ(t.sampleDescriptions[0].samplesPerPacket, 16u);
    EXPECT_EQ(t.sampleDescriptions[0].bytesPerFrame, 32u);
}

TEST(SoundDescription, SixteenBitPcmStoredWithSampleSizeOneReadsEverySample) {
    // QuickTime's convention for uncompressed sound: a constant sample size of 1 per audio sample,
    // whatever the bytes per sample. Chunks reach to the next chunk; audio samples count frames.
    MovieFile movie;
    // The size table now adds up to 2000 bytes, half of what the 16-bit samples occupy. The
    // expected total of 4000, and 400 samples × 2 bytes = 800 for each chunk, show that the stated
    // size is not taken as a byte count.
    const TrackInfo& t = OpenWithSound(movie, SoundDescription("twos", 0, 1, 16, 8000), 1);
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(t.totalMediaBytes, 4000u);
    for (const ChunkMapEntry& c : t.chunkMap)
        EXPECT_EQ(c.size, 800u);
    // Sample 1000 lies in the third chunk, 200 samples or 400 bytes into it, so the seek has to
    // scale by the true sample width.
    ASSERT_TRUE(movie.SeekSample(kSound, 1000));
    Bytes buffer(4);
    ASSERT_EQ(movie.Read(kSound, buffer, 4), 4u);
    // Sample 1000 holds the value 1000, delivered little-endian.
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), 1000);
    EXPECT_EQ(buffer[2] | (buffer[3] << 8), 1001);
    // Four bytes are two mono samples, which moves the cursor from 1000 to 1002. The time is in
    // milliseconds, rounded down: 1002 × 1000 ÷ 8000 = 125.25 gives 125.
    EXPECT_EQ(t.cursor.currentSample, 1002u);
    EXPECT_EQ(t.cursor.currentTime, 125u);
}

TEST(SoundDescription, UncompressedSoundChunksHoldTheirSampleFrames) {
    struct Case {
        const char* name;
        Bytes description;
        bool singleChunk;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        // 8-bit stereo: 400 frames a chunk are 800 bytes, not 400.
        {"raw stereo", SoundDescription("raw ", 0, 2, 8, 8000), false, 4000},
        // One chunk of 400 16-bit samples stored with size 1: 800 bytes.
        {"twos single chunk", SoundDescription("twos", 0, 1, 16, 8000), true, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticMovie m;
        m.sound.stsd = SampleDescriptions({c.description});
        m.sound.constantSize = 1;
        // With a single chunk no later sound chunk marks where it ends, so its size has to come
        // from its samples. The sample count and the time table shrink along with the offsets to
        // keep the tables in agreement.
        if (c.singleChunk) {
            m.sound.stco.resize(1);
            m.sound.sampleCount = 400;
            m.sound.stts = {{400, 1}};
        }
        const std::string path = ScratchPath("pcm.mov");
        WriteFileBytes(path, m.Build());
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
        const TrackInfo& t = *movie.Track(kSound);
        EXPECT_EQ(t.totalMediaBytes, c.bytes);
        ASSERT_TRUE(movie.SeekSample(kSound, 0));
        std::uint64_t read = 0;
        Bytes buffer;
        // The bound of 20 rounds makes a reader that never runs dry fail the byte count below
        // instead of hanging the test. An empty next read or a read of nothing ends the loop
        // earlier.
        for (int i = 0; i < 20; ++i) {
            buffer.resize(movie.NextReadSize(kSound, 0));
            if (buffer.empty()) break;
            const std::uint32_t got = movie.Read(kSound, buffer, 0);
            if (got == 0) break;
            read += got;
        }
        EXPECT_EQ(read, c.bytes);
    }
}

}  // namespace
}  // namespace zep::test
