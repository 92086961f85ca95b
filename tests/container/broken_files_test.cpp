// Damaged and hostile movies built with the atom builder. Each opens with what could be read (or
// with no tracks), and every track can be read to its end; nothing read from the file drives an
// allocation, a loop or a division beyond what the file holds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>

#include "container/four_cc.h"
#include "container/movie_file.h"
#include "drain.h"
#include "synthetic_movie.h"

namespace zep::test {
namespace {

// Positions in the reader's track list, counted from 0. They are not the numbers given to
// Serialize, which start at 1 for the video track.
constexpr int kVideo = 0;
constexpr int kSound = 1;

// A sample-table atom whose entry count says far more than the atom holds.
Bytes Overcounted(const char* type, std::uint32_t entrySize, std::uint32_t entries,
                  std::uint32_t prefix = 0) {
    // A nonzero prefix only switches on the extra leading word; its value is not used as a length.
    // The count claims 0x7FFFFFFF entries whatever follows. With entries of 8 bytes and three of
    // them, the body holds six words, read as the pairs (1, 2), (3, 4) and (5, 6). The values run
    // from 1 to 7, so no entry is zero by accident.
    AtomBuilder b;
    if (prefix) b.U32(0);  // "stsz" constant size 0
    b.U32(0x7FFFFFFF);
    for (std::uint32_t i = 0; i < entries * entrySize / 4; ++i)
        b.U32(i % 7 + 1);
    return FullBox(type, 0, b.bytes);
}

// A "moov" whose body is a "cmov" holding header, compressed with zlib, with the stated size.
Bytes CompressedMoov(const Bytes& header, std::uint32_t statedSize, const char* method = "zlib") {
    // compress2 takes the buffer's capacity in length and puts the packed size there, so the
    // buffer starts at zlib's worst case and is cut to the real size afterwards. Without the cut,
    // the unused rest would end up inside the "cmvd" atom.
    uLongf length = compressBound(static_cast<uLong>(header.size()));
    Bytes packed(length);
    compress2(packed.data(), &length, header.data(), static_cast<uLong>(header.size()), 9);
    packed.resize(length);
    AtomBuilder cmvd;
    // The stated size goes in front of the packed data as given and is not derived from the
    // header, which lets a case lie about it.
    cmvd.U32(statedSize).Append(packed);
    AtomBuilder dcom;
    dcom.Text(method);
    return Container("moov",
                     {Container("cmov", {Atom("dcom", dcom.bytes), Atom("cmvd", cmvd.bytes)})});
}

// Media ahead of the header, so that its position does not depend on how large the header turns
// out: "ftyp" takes 8 + 12 = 20 bytes and the "mdat" header 8, which puts the first media byte at
// 28.
Bytes FtypAndMdat(const SyntheticMovie& m) {
    AtomBuilder ftyp;
    ftyp.Text("qt  ").U32(0x200).Text("qt  ");
    return Concat({Atom("ftyp", ftyp.bytes), Atom("mdat", m.payload)});
}

// One kind of damage: build gives the bytes of the file, and expect checks the movie after it has
// been opened from them. The name goes into the failure trace, since all cases run inside a single
// test.
struct BrokenCase {
    const char* name;
    std::function<Bytes()> build;
    std::function<void(MovieFile&)> expect;
};

// Starts from the intact movie and applies one change before the bytes are built, so a case states
// only what it damages.
Bytes Built(const std::function<void(SyntheticMovie&)>& change) {
    SyntheticMovie m;
    change(m);
    return m.Build();
}

const std::vector<BrokenCase>& Cases() {
    static const std::vector<BrokenCase> cases = {
        {"intact movie", [] { return SyntheticMovie().Build(); },
         [](MovieFile& m) {
             // The count is asserted before Track is dereferenced. A failed assertion leaves only
             // this function; the test still goes on to drain the movie.
             ASSERT_EQ(m.TrackCount(), 2u);
             const TrackInfo& v = *m.Track(kVideo);
             EXPECT_EQ(v.sampleTotal, 10u);
             // Ten frames in 1000 ms give 10 frames a second. The sound has 2000 samples in 4000
             // bytes, 2 bytes each. Later cases are measured against these numbers.
             EXPECT_DOUBLE_EQ(v.videoFormat.frameRate, 10.0);
             EXPECT_EQ(v.durationMs, 1000u);
             EXPECT_EQ(m.Track(kSound)->sampleTotal, 2000u);
             EXPECT_EQ(m.Track(kSound)->totalMediaBytes, 4000u);
         }},
        {"media time scale 0",
         [] {
             return Built([](SyntheticMovie& m) {
                 m.video.timeScale = 0;
                 m.sound.timeScale = 0;
             });
         },
         [](MovieFile& m) {
             // Without a time scale no unit can be turned into time, so duration, frame rate and
             // cursor time are 0. The video frames are still counted and can be sought, while the
             // number of sound samples depends on a duration and drops to 0.
             const TrackInfo& v = *m.Track(kVideo);
             EXPECT_EQ(v.sampleTotal, 10u);
             EXPECT_EQ(v.durationMs, 0u);
             EXPECT_EQ(v.videoFormat.frameRate, 0.0);
             EXPECT_TRUE(m.SeekFrame(kVideo, 5));
             EXPECT_EQ(v.cursor.currentTime, 0u);
             EXPECT_EQ(m.Track(kSound)->sampleTotal, 0u) << "no duration, no samples";
         }},
        {"frame count 0", [] { return Built([](SyntheticMovie& m) { m.video.stts.clear(); }); },
         [](MovieFile& m) {
             // Only the time-to-sample table was emptied, and the sizes are still there: the frame
             // count follows the former, so not even frame 0 can be sought.
             const TrackInfo& v = *m.Track(kVideo);
             EXPECT_EQ(v.sampleTotal, 0u);
             EXPECT_EQ(v.videoFormat.frameRate, 0.0);
             EXPECT_FALSE(m.SeekFrame(kVideo, 0));
         }},
        {"time-to-sample deltas of 0",
         [] { return Built([](SyntheticMovie& m) {
                  m.video.stts = {{9, 0}, {1, 60}};
              }); },
         [](MovieFile& m) {
             const TrackInfo& v = *m.Track(kVideo);
             EXPECT_EQ(v.sampleTotal, 10u);
             // The nine frames of length 0 count as 1 unit together, not as 1 each: 1 + 1 x 60 =
             // 61.
             EXPECT_EQ(v.durationUnits, 61u) << "an entry of delta 0 counts 1";
             EXPECT_DOUBLE_EQ(v.videoFormat.frameRate, 100.0);
         }},
        {"fewer media units than frames",
         [] { return Built([](SyntheticMovie& m) {
                  m.video.stts = {{10, 0}};
              }); },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kVideo)->videoFormat.frameRate, 0.0); }},
        {"stts count beyond its atom",
         [] {
             // The replacement stands in for the complete "stts" atom. Of the claimed entries only
             // three lie inside it, 24 bytes at 8 each, and exactly those are kept. The following
             // cases apply the same rule to the other tables.
             return Built(
                 [](SyntheticMovie& m) { m.video.replace["stts"] = Overcounted("stts", 8, 3); });
         },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kVideo)->timeToSample.size(), 3u); }},
        {"stsz count beyond its atom",
         [] {
             return Built(
                 [](SyntheticMovie& m) { m.video.replace["stsz"] = Overcounted("stsz", 4, 6, 4); });
         },
         [](MovieFile& m) {
             const TrackInfo& v = *m.Track(kVideo);
             EXPECT_EQ(v.sampleSizes.size(), 6u);
             EXPECT_EQ(v.sampleTotal, 10u) << "frames come from the time-to-sample table";
             // Sizes exist for frames 0 to 5 only. Frame 8 is within the ten frames and can be
             // sought, but has nothing to read, so a lookup of its size must not run past the
             // table.
             EXPECT_TRUE(m.SeekFrame(kVideo, 8));
             EXPECT_EQ(m.NextReadSize(kVideo, 0), 0u) << "a frame without a size";
         }},
        {"stco count beyond its atom",
         [] {
             return Built(
                 [](SyntheticMovie& m) { m.video.replace["stco"] = Overcounted("stco", 4, 2); });
         },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kVideo)->chunkMap.size(), 2u); }},
        {"stsc count beyond its atom",
         [] {
             return Built(
                 [](SyntheticMovie& m) { m.video.replace["stsc"] = Overcounted("stsc", 12, 2); });
         },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kVideo)->sampleToChunk.size(), 2u); }},
        {"stss count beyond its atom",
         [] {
             return Built(
                 [](SyntheticMovie& m) { m.video.replace["stss"] = Overcounted("stss", 4, 1); });
         },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kVideo)->syncSamples.size(), 1u); }},
        {"stsd count beyond its atom",
         [] {
             return Built([](SyntheticMovie& m) {
                 // One real description behind a count of 0xFFFFFFFF: the walk has to end with the
                 // atom, and the description that is there still makes the track usable.
                 m.video.stsd =
                     SampleDescriptions({VideoDescription("mp4v", 160, 120)}, 0xFFFFFFFF);
             });
         },
         [](MovieFile& m) {
             EXPECT_EQ(m.Track(kVideo)->sampleDescriptions.size(), 1u);
             EXPECT_TRUE(m.Track(kVideo)->finished);
         }},
        {"stsd entry larger than its atom",
         [] {
             return Built([](SyntheticMovie& m) {
                 Bytes entry = VideoDescription("mp4v", 160, 120, Bytes(20, 7));
                 // Atom sizes are big-endian, so byte 0 is the highest and the entry now claims
                 // about 2 GiB. The reader cuts it at the end of its atom, which leaves exactly
                 // the 20 extension bytes that were put in.
                 entry[0] = 0x7F;  // size far beyond the atom
                 m.video.stsd = SampleDescriptions({entry});
             });
         },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kVideo)->videoFormat.extensionSize, 20u); }},
        {"stsd entry smaller than its header",
         [] {
             return Built([](SyntheticMovie& m) {
                 Bytes entry = VideoDescription("mp4v", 160, 120);
                 // Byte 3 is the lowest byte of the size. The entry now claims 4 bytes, less than
                 // the 8 that its own size and type fields take.
                 entry[3] = 4;
                 m.video.stsd = SampleDescriptions({entry});
             });
         },
         [](MovieFile& m) { EXPECT_FALSE(m.Track(kVideo)->finished) << "no usable description"; }},
        {"short sound description",
         [] {
             return Built([](SyntheticMovie& m) {
                 AtomBuilder e;
                 // The stated 20 bytes are really there: 4 + 4 + 6 + 2 + 4. The description ends
                 // before the channel count, sample size and sample rate, so the rate reads as 0
                 // and no sample count can be derived.
                 e.U32(20).Text("twos").Zeros(6).U16(1).U32(0);
                 m.sound.stsd = SampleDescriptions({e.bytes});
             });
         },
         [](MovieFile& m) { EXPECT_EQ(m.Track(kSound)->sampleTotal, 0u) << "rate 0: no samples"; }},
        {"chunk offsets beyond the end of the file",
         [] {
             return Built([](SyntheticMovie& m) {
                 // The offsets are neither inside the file nor in ascending order. The one at
                 // 0xFFFFFFF0 also tests the arithmetic: adding 100 bytes to it gives 0x54 in 32
                 // bits, which would look like a place near the start of the file.
                 m.video.stco = {0xFFFFFF00u, 0xFFFFFF10u, 40, 0xFFFFFFF0u, 30};
             });
         },
         [](MovieFile& m) {
             EXPECT_TRUE(m.SeekFrame(kVideo, 0));
             EXPECT_EQ(m.NextReadSize(kVideo, 0), 0u);
             Bytes buffer(200);
             EXPECT_EQ(m.Read(kVideo, buffer, 100), 0u);
         }},
        {"sample sizes beyond the end of the file",
         [] { return Built([](SyntheticMovie& m) { m.video.sizes[1] = 0x7FFFFFFF; }); },
         [](MovieFile& m) {
             EXPECT_TRUE(m.SeekFrame(kVideo, 1));
             // Strictly less than the file, since frame 1 does not start at its first byte. The
             // stated size of nearly 2 GiB must not reach a caller that sizes its buffer by this
             // answer.
             EXPECT_LT(m.NextReadSize(kVideo, 0), m.File().Size());
         }},
        {"sample sizes overflowing 32-bit sums",
         [] {
             return Built([](SyntheticMovie& m) {
                 m.video.sizes = {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, 5, 5, 5, 5, 5, 5, 5};
             });
         },
         [](MovieFile& m) {
             const TrackInfo& v = *m.Track(kVideo);
             // Three huge frames and seven of 5 bytes. In 32 bits the sum would wrap, and the
             // first chunk, which holds two of the huge frames, would come to 0xFFFFFFE0. Totals
             // and chunk sizes therefore need 64 bits.
             EXPECT_EQ(v.totalMediaBytes, 3ull * 0xFFFFFFF0u + 35);
             EXPECT_EQ(v.chunkMap[0].size, 2ull * 0xFFFFFFF0u) << "a chunk keeps its whole size";
             EXPECT_TRUE(m.SeekFrame(kVideo, 3));
             // The table keeps the stated sizes, but what is offered for reading is limited by the
             // file.
             EXPECT_LE(m.NextReadSize(kVideo, 0), m.File().Size());
         }},
        {"stsc first chunk 0",
         [] { return Built([](SyntheticMovie& m) {
                  // Each entry gives first chunk, samples per chunk and description index. Chunks
                  // count from 1 here, so 0 names none; the entry is still applied from the first
                  // chunk on. That chunk then holds frames 0 and 1, 201 bytes together.
                  m.video.stsc = {{0, 2, 1}};
              }); },
         [](MovieFile& m) {
             EXPECT_EQ(m.Track(kVideo)->SamplesInChunk(0), 2u);
             EXPECT_EQ(m.Track(kVideo)->chunkMap[0].size, 201u);
         }},
        {"stsc entries out of order",
         [] {
             return Built([](SyntheticMovie& m) {
                 m.video.stsc = {{3, 2, 1}, {1, 2, 1}, {2, 2, 1}, {0, 9, 1}};
             });
         },
         [](MovieFile& m) {
             const TrackInfo& t = *m.Track(kVideo);
             // Which entry wins for a chunk is left open. The check is only that no chunk gets
             // more samples than the largest count in the table, 9, as a difference taken between
             // unsorted entries might produce.
             for (std::size_t c = 0; c < t.chunkMap.size(); ++c)
                 EXPECT_LE(t.SamplesInChunk(c), 9u);
         }},
        {"stsc samples per chunk far beyond the table",
         [] { return Built([](SyntheticMovie& m) {
                  // The count has to be limited to the ten frames that exist. Taken as it stands,
                  // it would mean a loop of four billion steps for the first chunk alone.
                  m.video.stsc = {{1, 0xFFFFFFFFu, 1}};
              }); },
         [](MovieFile& m) {
             const TrackInfo& v = *m.Track(kVideo);
             EXPECT_EQ(v.chunkMap[0].size, v.totalMediaBytes)
                 << "the first chunk takes every sample";
         }},
        {"sample description index out of range",
         [] {
             return Built([](SyntheticMovie& m) {
                 // Description indexes count from 1, so 99 lies above the range and 0 below it.
                 // The video falls back on a description that exists and keeps its codec; the
                 // sound track's index is exercised when the tracks are drained.
                 m.video.stsc = {{1, 2, 99}};
                 m.sound.stsc = {{1, 400, 0}};
             });
         },
         [](MovieFile& m) {
             EXPECT_TRUE(m.Track(kVideo)->finished);
             EXPECT_EQ(m.Track(kVideo)->CodecCode(), FourCC("mp4v"));
         }},
        {"atom size below 8 inside a parent",
         [] {
             return Built([](SyntheticMovie& m) {
                 AtomBuilder bad;
                 bad.U32(3).Text("junk");
                 // A valid empty atom comes first, then one that claims 3 bytes. Its size cannot
                 // carry the walk past its own 8-byte header, so the walk stops and the sound
                 // tables behind it stay unread.
                 m.sound.stblPrefix = {Atom("free", {}), bad.bytes};
             });
         },
         [](MovieFile& m) {
             // The damage stays within the sound track: its parent's size still says where the
             // next atom begins, and the video track is complete.
             EXPECT_TRUE(m.Track(kVideo)->finished);
             EXPECT_FALSE(m.Track(kSound)->finished) << "the walk of the sample table stopped";
         }},
        {"64-bit atom size below its header inside a parent",
         [] {
             return Built([](SyntheticMovie& m) {
                 AtomBuilder bad;
                 // A size field of 1 means that a 64-bit size follows the type, which makes the
                 // header 4 + 4 + 8 = 16 bytes. A stated size of 12 ends inside that header.
                 bad.U32(1).Text("junk").U64(12);
                 m.sound.stblPrefix = {bad.bytes};
             });
         },
         [](MovieFile& m) { EXPECT_FALSE(m.Track(kSound)->finished); }},
        {"atom size 0 inside a parent",
         [] {
             return Built([](SyntheticMovie& m) {
                 AtomBuilder open;
                 // At the top level, size 0 means "to the end of the file". Inside a parent the
                 // test asks only that both tracks are still listed, not what becomes of the sound
                 // tables.
                 open.U32(0).Text("junk");
                 m.sound.stblPrefix = {open.bytes};
             });
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 2u); }},
        {"child atom crossing its parent's end",
         [] {
             return Built([](SyntheticMovie& m) {
                 AtomBuilder big;
                 // The atom claims 65536 bytes, more than its parent has left. It is not followed
                 // across the parent's end, so the sound tables after it are not reached.
                 big.U32(0x10000).Text("free");
                 m.sound.stblPrefix = {big.bytes};
             });
         },
         [](MovieFile& m) { EXPECT_FALSE(m.Track(kSound)->finished); }},
        {"version 1 media header",
         [] {
             return Built([](SyntheticMovie& m) {
                 // Version 1 stores creation and modification times in 64 bits, which moves the
                 // time scale from byte 12 to byte 20 of the body. Reading 3000 shows that the
                 // version was respected, and 10 x 300 units at that scale make 1000 ms.
                 m.video.mediaHeaderVersion = 1;
                 m.video.timeScale = 3000;
                 m.video.stts = {{10, 300}};
             });
         },
         [](MovieFile& m) {
             EXPECT_EQ(m.Track(kVideo)->mediaTimeScale, 3000u);
             EXPECT_EQ(m.Track(kVideo)->durationMs, 1000u);
         }},
        {"many empty tracks",
         [] {
             Bytes moovBody;
             // An empty "trak" costs 8 bytes, so 40000 bytes of file ask for 5000 track records.
             // The reader stops adding them at 1024.
             for (int i = 0; i < 5000; ++i) {
                 const Bytes trak = Atom("trak", {});
                 moovBody.insert(moovBody.end(), trak.begin(), trak.end());
             }
             return Concat({FtypAndMdat(SyntheticMovie()), Atom("moov", moovBody)});
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 1024u) << "the track list is bounded"; }},
        {"not a movie",
         [] {
             const std::string text = "This is a text file, not a movie.\n";
             return Bytes(text.begin(), text.end());
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 0u); }},
        {"empty file", [] { return Bytes(); }, [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 0u); }},
        {"top-level atom of size 0 runs to the end of the file",
         [] {
             SyntheticMovie s;
             AtomBuilder mdat;
             mdat.U32(0).Text("mdat").Append(s.payload);
             // The header has to come first: an "mdat" of size 0 takes in everything that follows
             // it.
             return Concat({s.Moov(), mdat.bytes});
         },
         [](MovieFile& m) {
             ASSERT_TRUE(m.HasMediaData());
             EXPECT_EQ(m.MediaData().End(), m.File().Size());
             EXPECT_EQ(m.TrackCount(), 2u);
         }},
        {"64-bit atom size",
         [] {
             SyntheticMovie s;
             AtomBuilder mdat;
             // The 64-bit size counts its own 16-byte header as well as the payload.
             mdat.U32(1).Text("mdat").U64(16 + s.payload.size()).Append(s.payload);
             AtomBuilder ftyp;
             ftyp.Text("qt  ").U32(0x200).Text("qt  ");
             // The media now starts 8 bytes later.
             for (auto& o : s.video.stco)
                 o += 8;
             for (auto& o : s.sound.stco)
                 o += 8;
             return Concat({Atom("ftyp", ftyp.bytes), mdat.bytes, s.Moov()});
         },
         [](MovieFile& m) {
             // The data starts behind the 16-byte header, not the usual 8, and the data size
             // leaves out the same 16 bytes.
             EXPECT_EQ(m.MediaData().dataStart - m.MediaData().start, 16u);
             EXPECT_EQ(m.MediaData().dataSize, m.MediaData().size - 16);
             Bytes frame(100);
             ASSERT_TRUE(m.SeekFrame(kVideo, 0));
             EXPECT_EQ(m.Read(kVideo, frame, 100), 100u);
             EXPECT_EQ(frame[99], 0);
         }},
        {"compressed header",
         [] {
             SyntheticMovie s;
             const Bytes moov = s.Moov();
             return Concat(
                 {FtypAndMdat(s), CompressedMoov(moov, static_cast<std::uint32_t>(moov.size()))});
         },
         [](MovieFile& m) {
             ASSERT_EQ(m.TrackCount(), 2u);
             EXPECT_EQ(m.Track(kVideo)->sampleTotal, 10u);
         }},
        {"compressed header of another method",
         [] {
             SyntheticMovie s;
             const Bytes moov = s.Moov();
             // The data is still packed with zlib and the stated size is right, so the method name
             // is the only reason to refuse it.
             return Concat({FtypAndMdat(s),
                            CompressedMoov(moov, static_cast<std::uint32_t>(moov.size()), "lzw ")});
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 0u); }},
        {"compressed header with an absurd size",
         [] {
             SyntheticMovie s;
             // The stated size is close to 4 GiB for a header of ordinary size. It is refused, and
             // the file opens without tracks.
             return Concat({FtypAndMdat(s), CompressedMoov(s.Moov(), 0xFFFFFFF0u)});
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 0u); }},
        {"compressed header stating one byte too many",
         [] {
             SyntheticMovie s;
             const Bytes moov = s.Moov();
             // The stated size has to match exactly. Here the data inflates correctly but ends one
             // byte short of it; in the next case it does not fit by one byte. Both are refused as
             // a whole, not used as far as they go.
             return Concat({FtypAndMdat(s),
                            CompressedMoov(moov, static_cast<std::uint32_t>(moov.size() + 1))});
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 0u); }},
        {"compressed header stating one byte too few",
         [] {
             SyntheticMovie s;
             const Bytes moov = s.Moov();
             return Concat({FtypAndMdat(s),
                            CompressedMoov(moov, static_cast<std::uint32_t>(moov.size() - 1))});
         },
         [](MovieFile& m) { EXPECT_EQ(m.TrackCount(), 0u); }},
        {"compressed header of damaged data",
         [] {
             SyntheticMovie s;
             const Bytes moov = s.Moov();
             Bytes packed = CompressedMoov(moov, static_cast<std::uint32_t>(moov.size()));
             // The atoms ahead of the packed data take 8 + 8 + 12 + 8 + 4 = 40 bytes, so the
             // damage begins 20 bytes into the zlib stream and the atom structure stays intact.
             // How far inflating gets is not fixed, hence only an upper limit on the tracks.
             for (std::size_t i = 60; i < packed.size(); i += 3)
                 packed[i] ^= 0x5A;
             return Concat({FtypAndMdat(s), packed});
         },
         [](MovieFile& m) { EXPECT_LE(m.TrackCount(), 2u); }},
        {"compressed header inside a compressed header",
         [] {
             SyntheticMovie s;
             const Bytes inner = s.Moov();
             // The inflated header holds a track and another compressed header.
             const Bytes innerCmov =
                 CompressedMoov(inner, static_cast<std::uint32_t>(inner.size()));
             // Skipping 8 bytes drops the inner "moov" header and leaves its "cmov" atom, which is
             // placed beside a plain video track. Only that track may appear: inflating the nested
             // header too would bring in its own tracks and let a file nest headers without limit.
             const Bytes outer =
                 Concat({Atom("moov", Concat({Bytes(innerCmov.begin() + 8, innerCmov.end()),
                                              s.video.Serialize(1)}))});
             return Concat(
                 {FtypAndMdat(s), CompressedMoov(outer, static_cast<std::uint32_t>(outer.size()))});
         },
         [](MovieFile& m) {
             EXPECT_EQ(m.TrackCount(), 1u) << "the nested header is not inflated";
         }},
        {"tracks after a compressed header",
         [] {
             SyntheticMovie s;
             const Bytes inner = Container("moov", {s.video.Serialize(1)});
             const Bytes cmov = CompressedMoov(inner, static_cast<std::uint32_t>(inner.size()));
             // Three atoms in a row: sound, a compressed header with one video track, sound again.
             // The first sound track is dropped when the inflated header takes over, which leaves
             // the video at 0 and the last sound track at 1.
             return Concat(
                 {FtypAndMdat(s),
                  Atom("moov", Concat({s.sound.Serialize(2), Bytes(cmov.begin() + 8, cmov.end()),
                                       s.sound.Serialize(3)}))});
         },
         [](MovieFile& m) {
             // The inflated header replaces the tracks before it; tracks after it follow.
             ASSERT_EQ(m.TrackCount(), 2u);
             EXPECT_TRUE(m.Track(0)->IsVideo());
             EXPECT_TRUE(m.Track(1)->IsSound());
         }},
    };
    return cases;
}

// Opening succeeds for every case, even for an empty file or plain text: damage shows as missing
// tracks or samples and not as an error code. Draining comes last because the checks themselves
// move the cursors.
TEST(BrokenFiles, EachOpensWithWhatCouldBeRead) {
    for (const BrokenCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = ScratchPath("broken.mov");
        WriteFileBytes(path, c.build());
        // Declared inside the loop, so that it is gone before the next case writes to the same
        // path.
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
        c.expect(movie);
        DrainAllTracks(movie);
    }
}

// Every length of a movie's header region, and lengths spread over its media, cut from real files.
TEST(BrokenFiles, TruncatedCopiesOfRealMovies) {
    std::vector<std::string> sources = {RealMovie("rw01_apple_sample_mpeg4_mp4v_aac.mp4"),
                                        RealMovie("rw02_quicktime3_cmov_smc_twos8bit.mov"),
                                        RealMovie("rw03_phone_MOV00006_s263_samr.3gp"),
                                        RealMovie("rw04_3gp5_mp4v_samr_2hint.3gp"),
                                        RealMovie("rw05_garageband_podcast_aac_chapters.m4a"),
                                        FixturePath("ff_mov_mp4v_aac.mov"),
                                        FixturePath("ff_mp4_mp4v_aac_fast.mp4")};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const Bytes whole = ReadFileBytes(source);
        ASSERT_FALSE(whole.empty()) << "missing " << source;
        // Where the header lies: "moov" found by its type bytes.
        const std::string text(whole.begin(), whole.end());
        // The type stands 4 bytes behind the start of its atom, after the size field. If the type
        // is not found, the dense range of lengths starts at 0.
        const std::size_t moov = text.find("moov") == std::string::npos ? 0 : text.find("moov") - 4;
        std::vector<std::size_t> lengths;
        // Lengths 0 to 63 cut through the first atom headers byte by byte, the empty file
        // included.
        for (std::size_t n = 0; n < 64 && n < whole.size(); ++n)
            lengths.push_back(n);
        // Steps of a fortieth of the file, from 1/40 to 39/40; the complete file is not among
        // them.
        for (std::size_t i = 1; i < 40; ++i)
            lengths.push_back(whole.size() * i / 40);
        const std::size_t moovEnd = std::min(whole.size(), moov + 40000);
        // The step keeps the count near 600 whatever the size of the region. For the full 40000
        // bytes it is 1 + 66 = 67, which makes 598 lengths; a region under 600 bytes is cut at
        // every byte.
        for (std::size_t n = moov; n < moovEnd; n += 1 + (moovEnd - moov) / 600)
            lengths.push_back(n);
        const std::string path = ScratchPath("truncated.mov");
        for (std::size_t n : lengths) {
            SCOPED_TRACE("length " + std::to_string(n));
            WriteFileBytes(path,
                           Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
            MovieFile movie;
            // A cut at any point still has to open, whether or not the header was reached.
            ASSERT_EQ(movie.Open(path.c_str()), S_OK);
            DrainAllTracks(movie);
            // A fatal failure inside the helper returns only from the helper. Without this check
            // the same failure would be reported again for hundreds of further lengths.
            if (HasFatalFailure()) return;
        }
    }
}

// The HRESULTs wrap Win32 error codes: 2 for a missing file in an existing folder and 3 for a
// missing folder. The second attempt uses the same object, so a failed opening must leave it fit
// for another.
TEST(BrokenFiles, MissingFileFailsWithTheSystemError) {
    MovieFile movie;
    EXPECT_EQ(movie.Open(ScratchPath("does-not-exist.mov").c_str()),
              static_cast<HRESULT>(0x80070002));
    EXPECT_FALSE(movie.IsOpen());
    EXPECT_EQ(movie.Open((BuildDir() + "/no-such-folder/x.mov").c_str()),
              static_cast<HRESULT>(0x80070003));
}

}  // namespace
}  // namespace zep::test
