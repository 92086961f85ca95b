// The configuration atoms of ALAC and Opus, in the two places writers put them (among the atoms of
// a QuickTime "wave", or as the body right after an MPEG-4 description's fields), damaged ones,
// and what a sound track of packets without lengths of their own gets from them: one size per
// packet, Opus at 48 kHz with its channels and pre-skip, packets with their samples.
#include <gtest/gtest.h>

#include <optional>

#include "container/movie_file.h"
#include "container/sound_configuration.h"
#include "synthetic_movie.h"

namespace zep::test {
namespace {

// Version and flags, then ALACSpecificConfig: 4096 samples a frame, version 0, 16 bits, tuning
// 40/10/14, 2 channels, maximum run 255, frame bytes 0, bit rate 0, 44100 Hz.
Bytes AlacBody(std::uint8_t channels = 2) {
    AtomBuilder b;
    b.U32(0).U32(4096).U8(0).U8(16).U8(40).U8(10).U8(14).U8(channels).U16(255).U32(0).U32(0).U32(
        44100);
    return b.bytes;
}

// "dOps": version 0, channels, pre-skip 312, input rate 44100, gain -256, mapping family, table.
Bytes DopsBody(std::uint8_t channels, std::uint8_t family, const Bytes& table = {}) {
    AtomBuilder b;
    b.U8(0).U8(channels).U16(312).U32(44100).U16(0xFF00).U8(family).Append(table);
    return b.bytes;
}

// What the reader keeps of a description: its extension lacks the header of the first atom.
Bytes WithoutFirstHeader(const Bytes& atoms) {
    return Bytes(atoms.begin() + 8, atoms.end());
}

TEST(SoundConfiguration, AlacMagicCookieFromEitherPlace) {
    const Bytes body = AlacBody();
    const Bytes cookie = Atom("alac", body);
    AtomBuilder frma;
    frma.Text("alac");
    const Bytes wave =
        WithoutFirstHeader(Atom("wave", Concat({Atom("frma", frma.bytes), cookie, Bytes(8, 0)})));
    struct Case {
        const char* name;
        Bytes extension;
        bool found;
    } cases[] = {
        {"MPEG-4: the body", Concat({AlacBody(), Atom("btrt", Bytes(12, 0))}), true},
        {"QuickTime: inside wave", wave, true},
        {"body cut short", Bytes(body.begin(), body.end() - 1), false},
        {"no channel", AlacBody(0), false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = AlacMagicCookie(c.extension.data(), c.extension.size());
        ASSERT_EQ(got.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(got->bytes, cookie);
            EXPECT_EQ(got->bitDepth, 16);
            EXPECT_EQ(got->channels, 2);
            EXPECT_EQ(got->sampleRate, 44100u);
        }
    }
}

TEST(SoundConfiguration, OpusConfigAndItsIdentificationHeader) {
    const Bytes stereo = DopsBody(2, 0);
    const auto plain = ReadOpusConfig(stereo.data(), stereo.size());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->channels, 2);
    EXPECT_EQ(plain->preSkip, 312);
    EXPECT_EQ(plain->outputGain, -256);
    EXPECT_EQ(plain->OpusHead(), (Bytes{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01,
                                        0x44, 0xAC, 0, 0, 0x00, 0xFF, 0}));
    // Surround: family 1 with its stream counts and channel table, inside a "wave".
    const Bytes table = {4, 2, 0, 4, 1, 2, 3, 5};
    const Bytes wave = WithoutFirstHeader(Atom(
        "wave",
        Concat({Atom("frma", Bytes{'O', 'p', 'u', 's'}), Atom("dOps", DopsBody(6, 1, table))})));
    const auto surround = ReadOpusConfig(wave.data(), wave.size());
    ASSERT_TRUE(surround);
    EXPECT_EQ(surround->channels, 6);
    EXPECT_EQ(surround->mapping, table);
    EXPECT_EQ(surround->OpusHead().size(), 19u + table.size());
    // Damaged: the table cut short, another version, no channel.
    const Bytes cut = DopsBody(6, 1, Bytes(table.begin(), table.end() - 1));
    EXPECT_FALSE(ReadOpusConfig(cut.data(), cut.size()));
    Bytes version = DopsBody(2, 0);
    version[0] = 1;
    EXPECT_FALSE(ReadOpusConfig(version.data(), version.size()));
    const Bytes none = DopsBody(0, 0);
    EXPECT_FALSE(ReadOpusConfig(none.data(), none.size()));
}

// The synthetic movie's sound as Opus (stated at 44100 Hz, stereo; "dOps" says mono) or ALAC, with
// one constant sample size of 2 bytes for its 2000 packets of 24 samples.
TEST(SoundConfiguration, PacketsWithoutLengthsGetOneSizeEach) {
    for (const char* code : {"Opus", "alac"}) {
        SCOPED_TRACE(code);
        const bool opus = code[0] == 'O';
        SyntheticMovie m;
        m.sound.timeScale = 48000;
        m.sound.stts = {{2000, 24}};
        m.sound.stsd = SampleDescriptions(
            {SoundDescription(code, 0, 2, 16, 44100,
                              Atom(opus ? "dOps" : "alac", opus ? DopsBody(1, 0) : AlacBody()))});
        const std::string path = ScratchPath("packets.mp4");
        WriteFileBytes(path, m.Build());
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
        const TrackInfo& t = *movie.Track(1);
        ASSERT_TRUE(t.finished);
        EXPECT_TRUE(t.packetReads);
        EXPECT_EQ(t.constantSampleSize, 0u);
        EXPECT_EQ(t.sampleSizes, std::vector<std::uint32_t>(2000, 2));
        EXPECT_EQ(t.waveFormat.samplesPerSec, opus ? 48000u : 44100u);
        EXPECT_EQ(t.waveFormat.channels, opus ? 1u : 2u);
        EXPECT_EQ(t.primingSamples, opus ? 312u : 0u);
        // Packet by packet: two bytes each, the samples of the time-to-sample table.
        ASSERT_TRUE(movie.SeekSample(1, 0));
        for (std::uint64_t p = 0; p < 2000; ++p) {
            const SoundPacket packet = movie.NextPacket(1);
            ASSERT_EQ(packet.size, 2u) << p;
            ASSERT_EQ(packet.last, p == 1999) << p;
            if (opus) {
                ASSERT_EQ(packet.startSample, 24 * p);
                ASSERT_EQ(packet.endSample, 24 * p + 24);
            }
            Bytes two(2);
            ASSERT_EQ(movie.Read(1, two, 2), 2u);
            EXPECT_EQ(two[0] * 256 + two[1], static_cast<int>(p)) << "the payload's count";
        }
        EXPECT_EQ(movie.NextPacket(1).size, 0u);
        // A seek lands on the packet that holds the sample.
        ASSERT_TRUE(movie.SeekSample(1, opus ? 24 * 700 + 5 : 700));
        const SoundPacket packet = movie.NextPacket(1);
        EXPECT_EQ(packet.size, 2u);
        if (opus) {
            EXPECT_EQ(packet.startSample, 24u * 700);
        }
    }
}

}  // namespace
}  // namespace zep::test
