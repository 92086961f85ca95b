// The movie writer's tables and descriptions, read back by our reader and checked byte by byte
// where the layout matters: time scales, chunks and their interleaving, durations, the packet
// fields of the sound codings, the extensions, and the agreement of "stts", "stsz" and "stsc".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <optional>

#include "container/aac_default_descriptor.h"
#include "container/atom_tree.h"
#include "container/esds.h"
#include "container/four_cc.h"
#include "writer_test_support.h"

namespace zep::test {
namespace {

// The running test's name, fit for a file name.
std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

class WriterTables : public ::testing::Test {
  protected:
    std::string path = ScratchPath("writer-" + TestName() + ".mov");
    MovieWriter writer;
    MovieFile movie;

    void SetUp() override { ASSERT_EQ(writer.Create(path.c_str()), S_OK); }
    void Finish() {
        ASSERT_EQ(writer.Finish(), S_OK);
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    }
    void AddFrames(int track, int n, bool key = true) {
        for (int i = 0; i < n; ++i) {
            const Bytes frame(100 + static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>(i));
            ASSERT_EQ(
                writer.AddSample(track, frame.data(), static_cast<std::uint32_t>(frame.size()), 1,
                                 key && i % 10 == 0),
                S_OK);
        }
    }
};

// A .mov begins with QuickTime's brand, then "wide" and "mdat".
constexpr std::size_t kMovStart = 20;

TEST_F(WriterTables, FileBeginsWithBrandWideAndMediaData) {
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    AddFrames(0, 3);
    Finish();
    const Bytes file = ReadFileBytes(path);
    ASSERT_GE(file.size(), kMovStart + 16);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + kMovStart),
              (Bytes{0,   0,   0, 20, 'f', 't', 'y', 'p', 'q', 't',
                     ' ', ' ', 0, 0,  2,   0,   'q', 't', ' ', ' '}));
    EXPECT_EQ(Bytes(file.begin() + kMovStart, file.begin() + kMovStart + 8),
              (Bytes{0, 0, 0, 8, 'w', 'i', 'd', 'e'}));
    EXPECT_EQ(std::memcmp(file.data() + kMovStart + 12, "mdat", 4), 0);
    // "mdat" covers its header and the media data only; "moov" follows it.
    const std::uint32_t mdat = LoadU32(file.data() + kMovStart + 8);
    ASSERT_EQ(mdat, 8u + 100 + 101 + 102);
    const std::size_t moov = kMovStart + 8 + mdat;
    EXPECT_EQ(std::memcmp(file.data() + moov + 4, "moov", 4), 0);
    EXPECT_EQ(LoadU32(file.data() + moov), file.size() - moov);
}

struct TagCase {
    const char* name;
    Bytes extension;  // the codec's, as the format gives it
    bool colour;      // the format carries the colour the encoder was fed
    Bytes expected;   // the description's extension
};

const Bytes kCodecAtom = {0, 0, 0, 12, 'a', 'b', 'c', 'd', 1, 2, 3, 4};
const Bytes kSquare = {0, 0, 0, 16, 'p', 'a', 's', 'p', 0, 0, 0, 1, 0, 0, 0, 1};
const Bytes kWide = {0, 0, 0, 16, 'p', 'a', 's', 'p', 0, 0, 0, 2, 0, 0, 0, 1};
const Bytes kNclc = {0, 0, 0, 18, 'c', 'o', 'l', 'r', 'n', 'c', 'l', 'c', 0, 1, 0, 1, 0, 6};
const Bytes kOldColr = {0, 0, 0, 18, 'c', 'o', 'l', 'r', 'n', 'c', 'l', 'c', 0, 9, 0, 16, 0, 9};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class WriterPictureTags : public WriterTables, public ::testing::WithParamInterface<TagCase> {};

TEST_P(WriterPictureTags, FollowTheCodecsAtoms) {
    const TagCase& c = GetParam();
    VideoFormat v = Video("mp4v", 64, 48, 25);
    v.extension = c.extension;
    v.extensionSize = static_cast<std::uint32_t>(c.extension.size());
    if (c.colour) v.colour = ColourDescription{1, 1, 6, ColourDescription::Range::kLimited};
    ASSERT_EQ(writer.DefineTrack(0, v), S_OK);
    AddFrames(0, 2);
    Finish();
    const SampleDescription& d = movie.Tracks().at(0).sampleDescriptions.at(0);
    EXPECT_EQ(Bytes(d.extension.begin(), d.extension.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterPictureTags,
    ::testing::Values(
        TagCase{"none", {}, false, kSquare},
        TagCase{"after_the_codec", kCodecAtom, true, Join({kCodecAtom, kNclc, kSquare})},
        TagCase{"before_a_terminator", Join({kCodecAtom, {0, 0, 0, 0}}), true,
                Join({kCodecAtom, kNclc, kSquare, {0, 0, 0, 0}})},
        TagCase{"its_own_aspect_kept", Join({kCodecAtom, kWide}), false, Join({kCodecAtom, kWide})},
        TagCase{"its_colour_replaced", Join({kOldColr, kCodecAtom}), true,
                Join({kCodecAtom, kNclc, kSquare})}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeScaleCase {
    double rate;
    std::uint32_t timeScale;
    std::uint32_t delta;
};

class WriterTimeScale : public WriterTables, public ::testing::WithParamInterface<TimeScaleCase> {};

TEST_P(WriterTimeScale, FollowsTheFrameRate) {
    const TimeScaleCase c = GetParam();
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, c.rate)), S_OK);
    AddFrames(0, 5);
    Finish();
    const TrackInfo& t = movie.Tracks().at(0);
    EXPECT_EQ(t.mediaTimeScale, c.timeScale);
    ASSERT_EQ(t.timeToSample.size(), 1u);
    EXPECT_EQ(t.timeToSample[0].sampleCount, 5u);
    EXPECT_EQ(t.timeToSample[0].sampleDelta, c.delta);
}

INSTANTIATE_TEST_SUITE_P(Rates, WriterTimeScale,
                         ::testing::Values(TimeScaleCase{25, 600, 24}, TimeScaleCase{30, 600, 20},
                                           TimeScaleCase{7, 700, 100},
                                           // The NTSC rates exactly (a duration of 1000
                                           // made them run 0.1 % fast).
                                           TimeScaleCase{24000.0 / 1001, 24000, 1001},
                                           TimeScaleCase{30000.0 / 1001, 30000, 1001},
                                           TimeScaleCase{60000.0 / 1001, 60000, 1001},
                                           // Within 1e-6 of 30000/1001.
                                           TimeScaleCase{29.9700304, 30000, 1001},
                                           // Other rates in whole units, as given.
                                           TimeScaleCase{29.97, 2997, 100},
                                           TimeScaleCase{23.976, 2997, 125},
                                           TimeScaleCase{12.5, 600, 48},
                                           TimeScaleCase{1000.0 / 3, 1000, 3},
                                           TimeScaleCase{1000, 100000, 100},
                                           // No whole duration up to 1000: the nearest
                                           // (8.5e-8 fast).
                                           TimeScaleCase{31.415926535897932, 3550, 113},
                                           // 1001 / 8192 rounds to no units: one unit a second.
                                           TimeScaleCase{1.0 / 8192, 1, 8192}));

struct DurationCase {
    double rate;
    int frames;
    std::uint32_t movieDuration;
};

class WriterDuration : public WriterTables, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(WriterDuration, MovieAndTrackHeadersInMovieUnits) {
    const DurationCase c = GetParam();
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, c.rate)), S_OK);
    AddFrames(0, c.frames);
    Finish();
    EXPECT_EQ(movie.Header().timeScale, 600u);
    EXPECT_EQ(movie.Header().duration, c.movieDuration);
    EXPECT_EQ(movie.Header().nextTrackId, 2u);
    const TrackInfo& t = movie.Tracks().at(0);
    EXPECT_EQ(t.trackHeader.duration, c.movieDuration);
    EXPECT_EQ(t.trackHeader.trackId, 1u);
    EXPECT_EQ(t.trackHeader.width, 64u);
    EXPECT_EQ(t.trackHeader.height, 48u);
    EXPECT_EQ(t.sampleTotal, static_cast<std::uint64_t>(c.frames));
}

INSTANTIATE_TEST_SUITE_P(Frames, WriterDuration,
                         ::testing::Values(DurationCase{25, 250, 6000},
                                           DurationCase{30000.0 / 1001, 300, 6006},
                                           // 275.275 movie units, rounded up to cover the
                                           // last frame.
                                           DurationCase{24000.0 / 1001, 11, 276},
                                           DurationCase{7, 14, 1200}));

// The edit of sound with an encoder delay: it starts after the priming and lasts the samples the
// host gave (the last frame's padding left out), exact to the sample in a movie time scale that is
// the sound's rate; the video's edit still covers its frames from their start. Sound without a
// delay or padding whose length is whole in 600ths of a second keeps the 600 units of every
// other movie (see HandlersAndMediaHeaders); 45056 samples are not, and take the rate too.
constexpr std::uint64_t kNoLength = ~std::uint64_t{0};

struct SoundEditCase {
    const char* name;
    std::uint32_t delay;
    std::uint64_t length;  // kNoLength: none set
    std::uint32_t movieTimeScale;
    std::uint64_t editDuration;  // movie units
    std::int64_t mediaTime;
};

void PrintTo(const SoundEditCase& c, std::ostream* out) {
    *out << c.name;
}

class WriterSoundEdit : public WriterTables, public ::testing::WithParamInterface<SoundEditCase> {};

TEST_P(WriterSoundEdit, SkipsThePrimingAndThePadding) {
    const SoundEditCase c = GetParam();
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(0xA106, 2, 44100, 16, {0, 0, 0x12, 0x10}), c.delay), S_OK);
    AddFrames(0, 25);
    // 44 access units: 45056 samples.
    for (int i = 0; i < 44; ++i) {
        const Bytes frame = AdtsFrame(100, static_cast<std::uint8_t>(i));
        ASSERT_EQ(
            writer.AddSample(1, frame.data(), static_cast<std::uint32_t>(frame.size()), 0, false),
            S_OK);
    }
    if (c.length != kNoLength) {
        ASSERT_EQ(writer.SetSoundLength(1, c.length), S_OK);
    }
    Finish();
    EXPECT_EQ(movie.Header().timeScale, c.movieTimeScale);
    const TrackInfo& video = movie.Tracks().at(0);
    const TrackInfo& sound = movie.Tracks().at(1);
    ASSERT_EQ(video.edits.size(), 1u);
    EXPECT_EQ(video.edits[0].mediaTime, 0);
    EXPECT_EQ(video.edits[0].trackDuration, c.movieTimeScale);  // 25 frames: 1 s
    ASSERT_EQ(sound.edits.size(), 1u);
    EXPECT_EQ(sound.edits[0].mediaTime, c.mediaTime);
    EXPECT_EQ(sound.edits[0].trackDuration, c.editDuration);
    EXPECT_EQ(sound.edits[0].mediaRate, 0x10000u);
    EXPECT_EQ(sound.trackHeader.duration, c.editDuration);
    EXPECT_EQ(sound.mediaHeader.duration, 45056u);  // the media stay whole
    EXPECT_EQ(movie.Header().duration, std::max<std::uint64_t>(c.editDuration, c.movieTimeScale));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, WriterSoundEdit,
    ::testing::Values(SoundEditCase{"none", 0, kNoLength, 44100, 45056, 0},
                      SoundEditCase{"aac_priming", 1024, 43999, 44100, 43999, 1024},
                      SoundEditCase{"priming_to_the_end", 1024, kNoLength, 44100, 44032, 1024},
                      // Never more than the media hold after the delay.
                      SoundEditCase{"length_past_the_media", 1105, 50000, 44100, 43951, 1105},
                      SoundEditCase{"padding_only", 0, 45000, 44100, 45000, 0}),
    [](const ::testing::TestParamInfo<SoundEditCase>& info) { return info.param.name; });

// A movie whose durations pass 32 bits: one frame every 2000 s (the time scale of 0.0005 frames a
// second is 1), 2,150,000 frames: 4.3e9 media units, 2.58e12 movie units. "mvhd", "tkhd", "mdhd"
// and "elst" take their version 1 layouts and hold the durations whole (a version 0 header could
// only clamp them to 0xFFFFFFFF). Our reader reads them back here; check_long.py has ffprobe read
// the same movie against w_long.expect.
TEST(WriterLongMovie, DurationsPastThirtyTwoBitsAreWrittenWhole) {
    constexpr std::uint64_t kFrames = 2'150'000;
    constexpr std::uint64_t kMediaDuration = kFrames * 2000;
    constexpr std::uint64_t kMovieDuration = kMediaDuration * 600;
    const std::string path = WrittenPath("w_long.mov");
    {
        MovieWriter writer;
        ASSERT_EQ(writer.Create(path.c_str(), false), S_OK);
        ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 0.0005)), S_OK);
        const std::uint8_t frame[2] = {0, 1};
        for (std::uint64_t i = 0; i < kFrames; ++i) {
            const HRESULT hr = writer.AddSample(0, frame, sizeof frame, 1, i == 0);
            if (hr != S_OK) FAIL() << "frame " << i << ": " << std::hex << hr;
        }
        ASSERT_EQ(writer.Finish(), S_OK);
    }

    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    EXPECT_EQ(int{movie.Header().version}, 1);
    EXPECT_EQ(movie.Header().timeScale, 600u);
    EXPECT_EQ(movie.Header().duration, kMovieDuration);
    ASSERT_EQ(movie.TrackCount(), 1u);
    const TrackInfo& t = movie.Tracks()[0];
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(int{t.trackHeader.version}, 1);
    EXPECT_EQ(t.trackHeader.duration, kMovieDuration);
    EXPECT_EQ(t.trackHeader.trackId, 1u);
    EXPECT_EQ(t.trackHeader.width, 64u);
    EXPECT_EQ(int{t.mediaHeader.version}, 1);
    EXPECT_EQ(t.mediaHeader.timeScale, 1u);
    EXPECT_EQ(t.mediaHeader.duration, kMediaDuration);
    EXPECT_EQ(t.durationUnits, kMediaDuration);
    EXPECT_EQ(t.sampleTotal, kFrames);
    std::string listing;
    ASSERT_TRUE(DescribeAtomTree(path.c_str(), listing));
    EXPECT_NE(listing.find("- count=1: {duration=" + std::to_string(kMovieDuration) +
                           " media_time=0 rate=1}"),
              std::string::npos)
        << listing.substr(0, 3000);

    std::ofstream expect(WrittenPath("w_long.expect"));
    expect << "duration_ts " << kMediaDuration << "\nnb_frames " << kFrames << "\nformat_duration "
           << kMovieDuration / 600 << "\n";
}

TEST_F(WriterTables, CallOrderSetsTheChunks) {
    // video, video, audio, video: two video frames, the audio, one video frame.
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(1, 2, 44100, 16)), S_OK);
    const Bytes v(50, 1), a(400, 2);
    ASSERT_EQ(writer.AddSample(0, v.data(), 50, 1, true), S_OK);
    ASSERT_EQ(writer.AddSample(0, v.data(), 50, 1, false), S_OK);
    ASSERT_EQ(writer.AddSample(1, a.data(), 400, 100, false), S_OK);
    ASSERT_EQ(writer.AddSample(0, v.data(), 50, 1, false), S_OK);
    Finish();
    const TrackInfo& video = movie.Tracks().at(0);
    const TrackInfo& sound = movie.Tracks().at(1);
    constexpr std::uint64_t kMedia = kMovStart + 16;
    EXPECT_EQ(ChunkOffsets(video), (std::vector<std::uint64_t>{kMedia, kMedia + 100 + 400}));
    ASSERT_EQ(video.sampleToChunk.size(), 2u);
    EXPECT_EQ(video.sampleToChunk[0].samplesPerChunk, 2u);
    EXPECT_EQ(video.sampleToChunk[1].firstChunk, 2u);
    EXPECT_EQ(video.sampleToChunk[1].samplesPerChunk, 1u);
    EXPECT_EQ(ChunkOffsets(sound), (std::vector<std::uint64_t>{kMedia + 100}));
    // 400 bytes of 16-bit stereo are 100 audio samples whatever the caller counted.
    EXPECT_EQ(sound.constantSampleSize, 1u);
    EXPECT_EQ(sound.sampleCount, 100u);
    EXPECT_EQ(sound.CodecCode(), FourCC("sowt"));
    EXPECT_EQ(sound.sampleDescriptions.at(0).version, 0u);
    EXPECT_EQ(video.syncSamples, (std::vector<std::uint32_t>{1}));
}

TEST_F(WriterTables, EqualChunksShareOneSampleToChunkEntry) {
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(7, 1, 8000, 8)), S_OK);
    const Bytes v(30, 1), a(160, 0x55);
    for (int chunk = 0; chunk < 4; ++chunk) {
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(writer.AddSample(0, v.data(), 30, 1, i == 0), S_OK);
        ASSERT_EQ(writer.AddSample(1, a.data(), 160, 160, false), S_OK);
    }
    Finish();
    const TrackInfo& video = movie.Tracks().at(0);
    ASSERT_EQ(video.sampleToChunk.size(), 1u);
    EXPECT_EQ(video.sampleToChunk[0].firstChunk, 1u);
    EXPECT_EQ(video.sampleToChunk[0].samplesPerChunk, 5u);
    EXPECT_EQ(video.chunkMap.size(), 4u);
    EXPECT_EQ(video.syncSamples, (std::vector<std::uint32_t>{1, 6, 11, 16}));
    EXPECT_EQ(movie.Tracks().at(1).CodecCode(), FourCC("ulaw"));
}

TEST_F(WriterTables, ZeroBytesAddNothing) {
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(1, 1, 8000, 16)), S_OK);
    const Bytes v(30, 1);
    ASSERT_EQ(writer.AddSample(0, v.data(), 30, 1, true), S_OK);
    ASSERT_EQ(writer.AddSample(1, v.data(), 0, 10, false), S_OK);
    ASSERT_EQ(writer.AddSample(0, v.data(), 30, 1, false), S_OK);
    EXPECT_EQ(writer.MediaBytes(), 60u);
    Finish();
    // The sound track holds nothing and is not written; the video frames form one chunk.
    ASSERT_EQ(movie.TrackCount(), 1u);
    EXPECT_EQ(movie.Tracks()[0].chunkMap.size(), 1u);
    EXPECT_EQ(movie.Header().nextTrackId, 3u);
}

TEST_F(WriterTables, RefusesWhatCannotBeWritten) {
    const Bytes v(30, 1);
    EXPECT_EQ(writer.AddSample(0, v.data(), 30, 1, true), E_INVALIDARG);  // no such track
    EXPECT_EQ(writer.AddSample(-1, v.data(), 30, 1, true), E_INVALIDARG);
    EXPECT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 0)), E_INVALIDARG);
    EXPECT_EQ(writer.DefineTrack(MovieWriter::kMaxTracks, Video("mp4v", 64, 48, 25)), E_INVALIDARG);
    EXPECT_EQ(writer.DefineTrack(1, MediaKind::kSound), S_OK);
    EXPECT_FALSE(writer.HasFormat(1));
    EXPECT_EQ(writer.AddSample(1, v.data(), 30, 1, false), E_UNEXPECTED);  // format still to come
    EXPECT_EQ(writer.DefineTrack(1, Wave(1, 0, 8000, 16)), E_INVALIDARG);
    EXPECT_EQ(writer.Finish(), S_OK);
    EXPECT_EQ(writer.Finish(), S_FALSE);
    EXPECT_EQ(writer.AddSample(1, v.data(), 30, 1, false), E_UNEXPECTED);
}

TEST_F(WriterTables, HandlersAndMediaHeaders) {
    ASSERT_EQ(writer.DefineTrack(0, Video("SVQ1", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(1, 2, 22050, 16)), S_OK);
    AddFrames(0, 25);
    const Bytes a(22050 * 4, 0);
    ASSERT_EQ(writer.AddSample(1, a.data(), static_cast<std::uint32_t>(a.size()), 22050, false),
              S_OK);
    Finish();
    const Bytes file = ReadFileBytes(path);
    const auto handlers = FindAtoms(file, "hdlr");
    ASSERT_EQ(handlers.size(), 4u);
    for (std::size_t at : handlers) {
        EXPECT_EQ(LoadU32(file.data() + at), 58u);
        EXPECT_EQ(std::memcmp(file.data() + at + 20, "Zep ", 4), 0);
        EXPECT_EQ(file[at + 32], 13);
        EXPECT_EQ(std::memcmp(file.data() + at + 33, "Media Handler", 13), 0);
    }
    const TrackInfo& video = movie.Tracks().at(0);
    const TrackInfo& sound = movie.Tracks().at(1);
    EXPECT_EQ(video.mediaHandler.manufacturer, FourCC("Zep "));
    EXPECT_EQ(std::memcmp(video.mediaHandler.componentSubtype, "vide", 4), 0);
    EXPECT_EQ(std::memcmp(sound.mediaHandler.componentSubtype, "soun", 4), 0);
    EXPECT_EQ(sound.trackHeader.volume, 0x0100);
    EXPECT_EQ(video.trackHeader.volume, 0);
    EXPECT_EQ(sound.mediaHeader.duration, 22050u);
    EXPECT_EQ(sound.trackHeader.duration, 600u);
    EXPECT_EQ(video.trackHeader.duration, 600u);
    // 1904-based times: after 2020 (3786825600) and below 2040 (4417977600).
    EXPECT_GT(movie.Header().creationTime, 3786825600u);
    EXPECT_LT(movie.Header().creationTime, 4417977600u);
    const SampleDescription& d = video.sampleDescriptions.at(0);
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(d.revision, 12);
    EXPECT_EQ(d.horizontalResolution, 72u);
    EXPECT_EQ(d.frameCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.compressorName) + 1, d.compressorName[0]),
              "Sorenson Video");
    // A sound track, every sample of which is a sync sample, writes no "stss".
    EXPECT_EQ(FindAtoms(file, "stss").size(), 1u);
}

TEST_F(WriterTables, VideoWithoutKeyFramesWritesAnEmptySyncList) {
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    AddFrames(0, 3, false);
    Finish();
    const Bytes file = ReadFileBytes(path);
    const auto stss = FindAtoms(file, "stss");
    ASSERT_EQ(stss.size(), 1u);
    EXPECT_EQ(LoadU32(file.data() + stss[0]), 16u);
    EXPECT_EQ(LoadU32(file.data() + stss[0] + 12), 0u);
}

TEST_F(WriterTables, VideoExtensionFollowsTheDescription) {
    VideoFormat v = Video("mp4v", 320, 240, 25);
    v.extension = {0, 0, 0, 12, 'a', 'b', 'c', 'd', 1, 2, 3, 4, 0, 0};  // padding after it
    v.extensionSize = 12;
    ASSERT_EQ(writer.DefineTrack(0, v), S_OK);
    AddFrames(0, 2);
    Finish();
    const SampleDescription& d = movie.Tracks().at(0).sampleDescriptions.at(0);
    // The extension, then the square pixels' "pasp" (a format without a colour gets no "colr").
    EXPECT_EQ(d.size, 86u + 12 + 16);
    Bytes expected(v.extension.begin(), v.extension.begin() + 12);
    const Bytes pasp = {0, 0, 0, 16, 'p', 'a', 's', 'p', 0, 0, 0, 1, 0, 0, 0, 1};
    expected.insert(expected.end(), pasp.begin(), pasp.end());
    EXPECT_EQ(Bytes(d.extension.begin(), d.extension.end()), expected);
    EXPECT_EQ(movie.Tracks()[0].videoFormat.width, 320u);
}

// The file's bytes of a written sound track where their layout matters, beside what the reader
// reads: each case's own.
void AmrDecoderAtomNamesMode5(const Bytes& file, const TrackInfo&) {
    // The "wave" extension: 63 bytes with the "samr" decoder atom naming mode 5.
    const auto wave = FindAtoms(file, "wave");
    ASSERT_EQ(wave.size(), 1u);
    EXPECT_EQ(LoadU32(file.data() + wave[0]), 63u);
    const auto samr = FindAtoms(file, "samr");
    ASSERT_GE(samr.size(), 2u);  // the description and the decoder atom
    const std::uint8_t* atom = file.data() + samr.back();
    EXPECT_EQ(LoadU32(atom), 17u);
    EXPECT_EQ(atom[13], 0x81);
    EXPECT_EQ(atom[14], 1 << 5);
}

void AacEsdsHoldsTheConfigurationThenSrcq(const Bytes& file, const TrackInfo& t) {
    // The reader finds exactly the encoder's configuration in the "esds".
    EXPECT_EQ(t.waveFormat.formatTag, 0xA106);
    EXPECT_EQ(t.waveFormat.extra, (Bytes{0, 0, 0x12, 0x10}));
    // "esds" is followed directly by "srcq" and the terminator: no byte between.
    const auto esds = FindAtoms(file, "esds");
    ASSERT_EQ(esds.size(), 1u);
    const std::size_t after = esds[0] + LoadU32(file.data() + esds[0]);
    ASSERT_LE(after + 12, file.size());
    EXPECT_EQ(std::memcmp(file.data() + after + 4, "srcq", 4), 0);
    EXPECT_EQ(LoadU32(file.data() + after + 8), 96u);
}

void LongWaveAtomKeepsTheWholeSize(const Bytes& file, const TrackInfo&) {
    const auto wave = FindAtoms(file, "wave");
    ASSERT_EQ(wave.size(), 1u);
    EXPECT_EQ(LoadU32(file.data() + wave[0]), 64u + 300);
    EXPECT_EQ(LoadU32(file.data() + wave[0] + 20), 26u + 300);
}

void RateFieldLeftZero(const Bytes& file, const TrackInfo&) {
    const auto stsd = FindAtoms(file, "stsd");
    ASSERT_EQ(stsd.size(), 1u);
    // stsd header (8), version and count (8), entry header (16), then version, revision, vendor,
    // channels, sample size, compression id, packet size (16): the rate follows.
    EXPECT_EQ(LoadU32(file.data() + stsd[0] + 8 + 8 + 16 + 16), 0u);
}

struct SoundWrite {
    Bytes bytes;
    std::uint32_t duration;
};

// A sound track defined, written in whole writes and finished, read back: its sample description's
// packet fields, its tables and its media as far as each case states them, then the file's bytes.
struct SoundCase {
    const char* name;
    WaveFormat format;
    std::vector<SoundWrite> writes;
    std::uint32_t codecCode;
    std::optional<std::uint32_t> version = {}, samplesPerPacket = {}, bytesPerPacket = {},
                                 bytesPerFrame = {}, bytesPerSample = {};
    std::optional<std::vector<std::uint32_t>> sampleSizes = {};
    std::optional<TimeToSampleEntry> stts = {};  // the one entry of "stts"
    std::optional<std::uint64_t> sampleCount = {}, mediaDuration = {}, mediaTimeScale = {},
                                 descriptionRate = {}, durationMs = {};
    std::optional<WaveFormat> waveFormat = {};
    std::optional<Bytes> media = {};
    void (*file)(const Bytes& file, const TrackInfo& t) = nullptr;
};

void PrintTo(const SoundCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<SoundCase> SoundCases() {
    Bytes amr, adts, aac;
    for (int i = 0; i < 10; ++i) {
        const Bytes f = AmrFrame(5, static_cast<std::uint8_t>(i));
        amr.insert(amr.end(), f.begin(), f.end());
    }
    // Six ADTS frames in two writes of three; one sample per access unit, the headers left out.
    std::vector<std::uint32_t> aacSizes;
    for (int i = 0; i < 6; ++i) {
        const Bytes f = AdtsFrame(200 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
        adts.insert(adts.end(), f.begin(), f.end());
        aac.insert(aac.end(), 200 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
        aacSizes.push_back(200 + static_cast<std::uint32_t>(i));
    }
    const std::ptrdiff_t firstThree = 3 * 207 + 3;
    Bytes longExtra(300);
    std::iota(longExtra.begin(), longExtra.end(), std::uint8_t{0});
    const WaveFormat longWave = Wave(0x1234, 1, 8000, 4, longExtra);
    const Bytes pcm(4 * 960, 7), ima(34 * 10, 0x11);
    return {
        {.name = "amr_mode5_twenty_one_bytes_per_packet",
         .format = Wave(0x136, 1, 8000, 16, {5, 0}),
         .writes = {{amr, 1600}},
         .codecCode = FourCC("samr"),
         .version = 1,
         .samplesPerPacket = 160,
         .bytesPerPacket = 21,
         .bytesPerFrame = 21,
         .sampleSizes = std::vector<std::uint32_t>(10, 21),
         .stts = TimeToSampleEntry{10, 160},
         .mediaDuration = 1600,
         .file = AmrDecoderAtomNamesMode5},
        {.name = "stereo_aac_packet_fields_and_decoder_configuration",
         .format = Wave(0xA106, 2, 44100, 16, {0, 0, 0x12, 0x10}),
         .writes = {{Bytes(adts.begin(), adts.begin() + firstThree), 3072},
                    {Bytes(adts.begin() + firstThree, adts.end()), 3072}},
         .codecCode = FourCC("mp4a"),
         .version = 1,
         .samplesPerPacket = 1024,
         .bytesPerFrame = 2,
         .bytesPerSample = 2,
         .sampleSizes = aacSizes,
         .stts = TimeToSampleEntry{6, 1024},
         .mediaDuration = 6 * 1024,
         .media = aac,
         .file = AacEsdsHoldsTheConfigurationThenSrcq},
        {.name = "long_wave_formats_keep_whole_sizes",
         .format = longWave,
         .writes = {{Bytes(256, 3), 512}},
         .codecCode = 0x6D731234,
         .waveFormat = longWave,
         .file = LongWaveAtomKeepsTheWholeSize},
        // 96 kHz does not fit the 16.16 rate of the description: the field is left 0 (it read
        // 30464 when the rate wrapped) and the media time scale carries the rate, for our reader as
        // for ffmpeg's.
        {.name = "rates_above_sixteen_bits_leave_the_rate_field_to_the_time_scale",
         .format = Wave(1, 2, 96000, 16),
         .writes = {{pcm, 960}},
         .codecCode = FourCC("sowt"),
         .mediaTimeScale = 96000,
         .descriptionRate = 96000,
         .durationMs = 10,
         .media = pcm,
         .file = RateFieldLeftZero},
        {.name = "ima4_packet_fields_follow_the_channels",
         .format = Wave(0x0BC9, 1, 22050, 4, {65, 0}),
         .writes = {{ima, 999}},
         .codecCode = FourCC("ima4"),
         .samplesPerPacket = 64,
         .bytesPerPacket = 34,
         .bytesPerFrame = 34,
         .bytesPerSample = 2,
         .sampleCount = 640,
         .media = ima},
    };
}

class WriterSound : public WriterTables, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(WriterSound, DescriptionTablesAndMediaReadBack) {
    const SoundCase& c = GetParam();
    ASSERT_EQ(writer.DefineTrack(0, c.format), S_OK);
    for (const SoundWrite& w : c.writes) {
        ASSERT_EQ(writer.AddSample(0, w.bytes.data(), static_cast<std::uint32_t>(w.bytes.size()),
                                   w.duration, false),
                  S_OK);
    }
    Finish();
    const TrackInfo& t = movie.Tracks().at(0);
    const SampleDescription& d = t.sampleDescriptions.at(0);
    EXPECT_EQ(d.codecCode, c.codecCode);
    // What the case states, and nothing it leaves open.
    auto expect = [](const auto& actual, const auto& stated, const char* what) {
        if (stated) {
            EXPECT_EQ(actual, *stated) << what;
        }
    };
    expect(d.version, c.version, "description version");
    expect(d.samplesPerPacket, c.samplesPerPacket, "samples per packet");
    expect(d.bytesPerPacket, c.bytesPerPacket, "bytes per packet");
    expect(d.bytesPerFrame, c.bytesPerFrame, "bytes per frame");
    expect(d.bytesPerSample, c.bytesPerSample, "bytes per sample");
    expect(d.sampleRate, c.descriptionRate, "description's rate");
    expect(t.sampleSizes, c.sampleSizes, "sample sizes");
    if (c.stts) {
        ASSERT_EQ(t.timeToSample.size(), 1u);
        EXPECT_EQ(t.timeToSample[0].sampleCount, c.stts->sampleCount);
        EXPECT_EQ(t.timeToSample[0].sampleDelta, c.stts->sampleDelta);
    }
    expect(t.sampleCount, c.sampleCount, "samples");
    expect(t.mediaHeader.duration, c.mediaDuration, "media duration");
    expect(t.mediaTimeScale, c.mediaTimeScale, "media time scale");
    expect(t.waveFormat.samplesPerSec, c.mediaTimeScale, "wave format's rate");
    expect(t.durationMs, c.durationMs, "duration in milliseconds");
    expect(t.waveFormat, c.waveFormat, "wave format");
    expect(ReadAllMedia(movie, 0), c.media, "media");
    if (c.file) c.file(ReadFileBytes(path), t);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterSound, ::testing::ValuesIn(SoundCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One sample per coded frame, or one per audio sample for constant-size codings: whichever, the
// three tables count the same samples.
struct CodingCase {
    const char* name;
    WaveFormat format;
    std::vector<Bytes> writes;
    std::uint64_t mediaDuration;
};

std::vector<CodingCase> CodingCases() {
    auto concat = [](std::initializer_list<Bytes> frames) { return Concat(frames); };
    return {
        {"pcm", Wave(1, 2, 44100, 16), {Bytes(4000, 1), Bytes(4, 2), Bytes(400, 3)}, 1101},
        {"pcm8", Wave(1, 1, 8000, 8), {Bytes(100, 0x80), Bytes(60, 0x81)}, 160},
        {"alaw", Wave(6, 1, 8000, 8), {Bytes(800, 0xD5), Bytes(80, 0xD5)}, 880},
        {"ulaw", Wave(7, 2, 8000, 8), {Bytes(800, 0xFF)}, 400},
        {"ima4", Wave(0x0BC9, 2, 44100, 4, {65, 0}), {Bytes(68 * 3, 0), Bytes(68, 0)}, 256},
        {"aac",
         Wave(0xA106, 2, 44100, 16, {0, 0, 0x12, 0x10}),
         {concat({AdtsFrame(100, 1), AdtsFrame(120, 2)}), AdtsFrame(90, 3),
          concat({AdtsFrame(80, 4), AdtsFrame(81, 5), AdtsFrame(82, 6)})},
         6 * 1024},
        {"aac_raw",
         Wave(0xA106, 1, 48000, 16, {0, 0, 0x11, 0x88}),
         {Bytes(150, 0x21), Bytes(160, 0x22), Bytes(170, 0x23)},
         3 * 1024},
        {"amr",
         Wave(0x136, 1, 8000, 16, {7, 0}),
         {concat({AmrFrame(7, 1), AmrFrame(7, 2), AmrFrame(7, 3)}), AmrFrame(7, 4)},
         4 * 160},
        {"mp3",
         Wave(0x55, 2, 44100, 16),
         {concat({Mp3Frame(false, 1), Mp3Frame(true, 2)}), Mp3Frame(false, 3)},
         3 * 1152},
    };
}

class WriterCoding : public WriterTables, public ::testing::WithParamInterface<CodingCase> {};

TEST_P(WriterCoding, TablesCountTheSameSamples) {
    const CodingCase c = GetParam();
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, c.format), S_OK);
    const Bytes frame(64, 9);
    Bytes written;
    for (const Bytes& w : c.writes) {
        ASSERT_EQ(writer.AddSample(0, frame.data(), 64, 1, true), S_OK);
        ASSERT_EQ(writer.AddSample(1, w.data(), static_cast<std::uint32_t>(w.size()), 1000, false),
                  S_OK);
        ASSERT_EQ(writer.AddSample(1, w.data(), static_cast<std::uint32_t>(w.size()), 1000, false),
                  S_OK);
    }
    Finish();
    const TrackInfo& t = movie.Tracks().at(1);
    const TableCounts counts = CountTables(t);
    EXPECT_EQ(counts.sttsSamples, counts.stszSamples);
    EXPECT_EQ(counts.stscSamples, counts.stszSamples);
    EXPECT_EQ(t.chunkMap.size(), c.writes.size());
    EXPECT_EQ(t.mediaHeader.duration, 2 * c.mediaDuration);
    EXPECT_EQ(t.mediaTimeScale, c.format.samplesPerSec);
    std::uint64_t units = 0;
    for (const auto& e : t.timeToSample)
        units += static_cast<std::uint64_t>(e.sampleCount) * e.sampleDelta;
    EXPECT_EQ(units, 2 * c.mediaDuration);
}

INSTANTIATE_TEST_SUITE_P(Codings, WriterCoding, ::testing::ValuesIn(CodingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zep::test

namespace zep::test {
namespace {

// The "esds" writer and reader agree, and the writer's form of the AAC default configuration is
// the container's template byte for byte.
TEST(Esds, WrittenBodyReadsBackAndMatchesTheTemplate) {
    EsdsConfig config;
    config.objectType = 0x40;
    config.streamType = 0x15;
    config.bufferSize = 6144;
    config.maxBitRate = 128000;
    config.avgBitRate = 96000;
    const Bytes info = {0x12, 0x10};
    Bytes body;
    AppendEsdsBody(body, config, info);
    EXPECT_EQ(body, Bytes(kAacDefaultDescriptor.begin(), kAacDefaultDescriptor.end()));
    EsdsConfig read;
    ASSERT_TRUE(ReadEsdsBody(body.data(), body.size(), read));
    EXPECT_EQ(read.objectType, 0x40);
    EXPECT_EQ(read.avgBitRate, 96000u);
    EXPECT_TRUE(read.hasSyncDescriptor);
    EXPECT_EQ(SpecificInfoOf(body.data(), read), info);
    // A configuration longer than one length byte can count, inside an atom among others.
    const Bytes longInfo(300, 0x5A);
    Bytes atom = {0, 0, 0, 0, 'e', 's', 'd', 's'};
    AppendEsdsBody(atom, config, longInfo);
    StoreU32(atom.data(), static_cast<std::uint32_t>(atom.size()));
    const Bytes bytes = Concat({Atom("frma", {'m', 'p', '4', 'a'}), atom});
    ASSERT_TRUE(FindEsds(bytes.data(), bytes.size(), read));
    EXPECT_EQ(SpecificInfoOf(bytes.data(), read), longInfo);
    // Cut inside the decoder-specific information: the object type, no information.
    ASSERT_TRUE(ReadEsdsBody(body.data(), 36, read));
    EXPECT_EQ(read.objectType, 0x40);
    EXPECT_FALSE(read.hasSpecificInfo);
}

}  // namespace
}  // namespace zep::test
