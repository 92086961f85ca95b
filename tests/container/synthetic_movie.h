// Small synthetic movies for edge cases: one video and one sound track over a known media payload,
// with every table open to change before the movie is serialized.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {

// The version sits in the top byte of versionFlags and the flags in the lower 24 bits. Version 1
// without flags is therefore 1 << 24, and a plain 15 means version 0 with flags 15.
inline Bytes FullBox(const char* type, std::uint32_t versionFlags, const Bytes& body) {
    AtomBuilder b;
    b.U32(versionFlags).Append(body);
    return Atom(type, b.bytes);
}

// The 86 bytes are a 16-byte start (size, code, six reserved bytes, data reference index) and 70
// bytes of video fields. Adding or removing a field means changing that number, or the extension
// atoms will be looked for in the wrong place.
inline Bytes VideoDescription(const char* code, std::uint16_t width, std::uint16_t height,
                              const Bytes& extension = {}) {
    AtomBuilder e;
    e.U32(static_cast<std::uint32_t>(86 + extension.size())).Text(code).Zeros(6).U16(1);
    e.U16(0)
        .U16(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U16(width)
        .U16(height)
        .U32(72u << 16)
        .U32(72u << 16)
        .U32(0)
        .U16(1);
    // The compressor name fills 32 bytes: a length byte, five characters and 26 zeros. Depth 24
    // and the 0xFFFF for "no colour table" follow.
    e.U8(5).Text("Synth").Zeros(26).U16(24).U16(0xFFFF).Append(extension);
    return e.bytes;
}

// Version 1 appends the four packet values, growing the fields from 20 to 36 bytes. Other versions
// get the 20-byte layout and drop the packet argument. The rate is stored as 16.16 fixed point, so
// it must stay below 65536; 44100 fits.
inline Bytes SoundDescription(const char* code, std::uint16_t version, std::uint16_t channels,
                              std::uint16_t bits, std::uint32_t rate, const Bytes& extension = {},
                              std::array<std::uint32_t, 4> packet = {0, 0, 0, 0}) {
    AtomBuilder e;
    const std::uint32_t fields = version == 1 ? 36 : 20;
    e.U32(static_cast<std::uint32_t>(16 + fields + extension.size())).Text(code).Zeros(6).U16(1);
    e.U16(version).U16(0).U32(0).U16(channels).U16(bits).U16(0).U16(0).U32(rate << 16);
    if (version == 1) e.U32(packet[0]).U32(packet[1]).U32(packet[2]).U32(packet[3]);
    e.Append(extension);
    return e.bytes;
}

// A count of ~0u stands for the real number of entries. Other values are written as given, which
// lets a test state a count that disagrees with the entries.
inline Bytes SampleDescriptions(std::initializer_list<Bytes> entries, std::uint32_t count = ~0u) {
    AtomBuilder b;
    b.U32(count == ~0u ? static_cast<std::uint32_t>(entries.size()) : count);
    for (const Bytes& e : entries)
        b.Append(e);
    return FullBox("stsd", 0, b.bytes);
}

// The tables are held as plain values and become atoms in Serialize. Nothing checks them against
// each other, so a test that changes one has to adapt the others itself, unless the disagreement
// is what it wants.
struct SyntheticTrack {
    bool video = true;
    std::uint32_t timeScale = 600;
    std::uint8_t mediaHeaderVersion = 0;
    Bytes stsd;
    // Pairs of sample count and duration, the duration in units of timeScale.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;
    // Sync sample numbers, counted from 1. When empty, no "stss" atom is generated.
    std::vector<std::uint32_t> stss;
    // First chunk (from 1), samples per chunk, description index (from 1). An entry holds until
    // the next one's first chunk.
    std::vector<std::array<std::uint32_t, 3>> stsc;
    // When not zero, this size and sampleCount are written and the sizes list is ignored.
    std::uint32_t constantSize = 0;
    std::uint32_t sampleCount = 0;  // for a constant size
    std::vector<std::uint32_t> sizes;
    // Chunk offsets from the start of the file, not from the payload.
    std::vector<std::uint32_t> stco;
    // Atoms to write in place of the generated ones, by type ("stts", "stsz", ...), raw.
    std::map<std::string, Bytes> replace;
    // Atoms to put first in the sample table.
    std::vector<Bytes> stblPrefix;

    // A replacement stands for the complete atom, header included. An empty one removes the atom,
    // as nothing is then appended for it.
    Bytes Table(const char* type, const Bytes& generated) const {
        auto it = replace.find(type);
        return it != replace.end() ? it->second : generated;
    }

    Bytes Serialize(std::uint32_t id) const {
        AtomBuilder stts_, stss_, stsc_, stsz_, stco_;
        stts_.U32(static_cast<std::uint32_t>(stts.size()));
        for (auto [n, d] : stts)
            stts_.U32(n).U32(d);
        stss_.U32(static_cast<std::uint32_t>(stss.size()));
        for (auto s : stss)
            stss_.U32(s);
        stsc_.U32(static_cast<std::uint32_t>(stsc.size()));
        for (const auto& e : stsc)
            stsc_.U32(e[0]).U32(e[1]).U32(e[2]);
        stsz_.U32(constantSize)
            .U32(constantSize ? sampleCount : static_cast<std::uint32_t>(sizes.size()));
        if (!constantSize) {
            for (auto s : sizes)
                stsz_.U32(s);
        }
        stco_.U32(static_cast<std::uint32_t>(stco.size()));
        for (auto o : stco)
            stco_.U32(o);
        Bytes stbl;
        for (const Bytes& p : stblPrefix)
            stbl.insert(stbl.end(), p.begin(), p.end());
        stbl = Concat(
            {stbl, Table("stsd", stsd), Table("stts", FullBox("stts", 0, stts_.bytes)),
             stss.empty() ? Table("stss", {}) : Table("stss", FullBox("stss", 0, stss_.bytes)),
             Table("stsc", FullBox("stsc", 0, stsc_.bytes)),
             Table("stsz", FullBox("stsz", 0, stsz_.bytes)),
             Table("stco", FullBox("stco", 0, stco_.bytes))});
        AtomBuilder tkhd;
        tkhd.U32(0)
            .U32(0)
            .U32(id)
            .U32(0)
            .U32(0)
            .Zeros(8)
            .U16(0)
            .U16(0)
            .U16(video ? 0 : 0x100)
            .U16(0);
        // The identity matrix: 0x10000 is 1.0 in 16.16 fixed point, and the last element is 2.30,
        // where 0x40000000 is 1.0.
        tkhd.U32(0x10000).U32(0).U32(0).U32(0).U32(0x10000).U32(0).U32(0).U32(0).U32(0x40000000);
        tkhd.U32(video ? 160u << 16 : 0).U32(video ? 120u << 16 : 0);
        AtomBuilder mdhd;
        if (mediaHeaderVersion == 1) {
            // Version 1 widens both times and the duration to 64 bits but not the time scale. A
            // reader using the version 0 layout would take 9, the upper half of the second time,
            // for the time scale.
            mdhd.U64(0x123456789ull).U64(0x987654321ull).U32(timeScale).U64(1000).U16(0).U16(0);
        } else {
            mdhd.U32(0).U32(0).U32(timeScale).U32(1000).U16(0).U16(0);
        }
        AtomBuilder hdlr;
        hdlr.U32(0).Text(video ? "vide" : "soun").U32(0).U32(0).U32(0).U8(0);
        const Bytes mediaHeader = video ? FullBox("vmhd", 1, Bytes{0, 0x40, 0, 0, 0, 0, 0, 0})
                                        : FullBox("smhd", 0, Bytes{0, 0, 0, 0});
        return Container(
            "trak",
            {FullBox("tkhd", 15, tkhd.bytes),
             Container(
                 "mdia",
                 {FullBox("mdhd", static_cast<std::uint32_t>(mediaHeaderVersion) << 24, mdhd.bytes),
                  FullBox("hdlr", 0, hdlr.bytes),
                  Container("minf", {mediaHeader, Atom("stbl", stbl)})})});
    }
};

// The media payload: 10 video frames of 100..109 bytes (frame i filled with i) in 5 chunks of 2,
// and 5 chunks of 400 16-bit big-endian mono samples at 8000 Hz, interleaved video, sound, ...
struct SyntheticMovie {
    // "ftyp" takes 20 bytes: its 8-byte header and the three 4-byte values written in Build. The
    // chunk offsets start from this number, so it has to change together with that atom.
    static constexpr std::uint32_t kMediaStart = 20 + 8;  // after "ftyp" and the "mdat" header
    SyntheticTrack video;
    SyntheticTrack sound;
    Bytes payload;

    SyntheticMovie() {
        video.video = true;
        video.timeScale = 600;
        video.stsd = SampleDescriptions({VideoDescription("mp4v", 160, 120)});
        video.stts = {{10, 60}};
        video.stss = {1, 6};
        video.stsc = {{1, 2, 1}};
        sound.video = false;
        sound.timeScale = 8000;
        sound.stsd = SampleDescriptions({SoundDescription("twos", 0, 1, 16, 8000)});
        sound.stts = {{2000, 1}};
        sound.stsc = {{1, 400, 1}};
        sound.constantSize = 2;
        sound.sampleCount = 2000;
        // The offset must keep step with the payload's length. Chunk 0 puts video at 28, its
        // frames take 100 + 101 bytes, so sound starts at 229 and the next video chunk at 229 +
        // 800 = 1029.
        std::uint32_t offset = kMediaStart;
        for (int chunk = 0; chunk < 5; ++chunk) {
            video.stco.push_back(offset);
            for (int f = 2 * chunk; f < 2 * chunk + 2; ++f) {
                video.sizes.push_back(100 + f);
                payload.insert(payload.end(), 100 + f, static_cast<std::uint8_t>(f));
                offset += 100 + f;
            }
            sound.stco.push_back(offset);
            for (int s = 0; s < 400; ++s) {
                // Each sample's value is its own index, up to 1999, so a test can tell from the
                // bytes which sample it was given.
                const int value = chunk * 400 + s;
                payload.push_back(static_cast<std::uint8_t>(value >> 8));
                payload.push_back(static_cast<std::uint8_t>(value));
            }
            offset += 800;
        }
    }

    Bytes Moov() const {
        AtomBuilder mvhd;
        mvhd.U32(0).U32(0).U32(600).U32(1000).U32(0x10000).U16(0x100).Zeros(10);
        mvhd.U32(0x10000).U32(0).U32(0).U32(0).U32(0x10000).U32(0).U32(0).U32(0).U32(0x40000000);
        // The next free track ID, above the 1 and 2 used below.
        mvhd.Zeros(24).U32(3);
        return Container("moov",
                         {FullBox("mvhd", 0, mvhd.bytes), video.Serialize(1), sound.Serialize(2)});
    }

    // The "moov" comes last, so tables of different length do not move the payload and the offsets
    // recorded in the constructor stay right.
    Bytes Build() const {
        AtomBuilder ftyp;
        ftyp.Text("qt  ").U32(0x200).Text("qt  ");
        return Concat({Atom("ftyp", ftyp.bytes), Atom("mdat", payload), Moov()});
    }
};

}  // namespace zep::test
