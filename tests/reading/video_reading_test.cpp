// Video reading through IQuickTimeFile against libavcodec's own decode (made by the ffmpeg command)
// of ffmpeg-made movies: every coding at the track size, resized pictures against our resize
// operations applied to the reference, the frames chosen at other host rates, and seeking.
#include <algorithm>
#include <cstring>

#include "platform/variant.h"
#include "reading_test_support.h"

namespace zep::test {
namespace {

struct VideoCase {
    const char* file;
    bool mpeg4;      // decoded by the codec component, which consumes the first frame when it opens
    double minPsnr;  // kExact: bit-exact
};
void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << c.file;
}

const VideoCase kVideoCases[] = {
    {"mp4v_aac.mov", true, 45},
    {"h263_s16le.mov", false, 40},
    {"svq1_s16be.mov", false, 40},
    {"mjpeg_s16le.mov", false, 40},
    {"png_90x60.mov", false, kExact},
    {"qtrle_96x64.mov", false, kExact},
    // B-frames: pictures in presentation order at every entry point, decoded on several threads.
    {"h264_bf.mp4", false, 45},
    {"h264_bf_first.mov", false, 45},
    {"h264_bf_frag.mp4", false, 45},
    {"hevc_bf.mp4", false, 45},
    {"mp4v_bf.mov", true, kExact},
    {"mp4v_bf_first.mp4", true, kExact},
    // Colours: BT.709 in the stream and the "colr", or only in the "colr" (MPEG-4 video), at full
    // range by an "nclx".
    {"h264_bt709.mov", false, kExact},
    {"mp4v_bt709.mov", true, kExact},
    {"mp4v_bt709_full.mp4", true, kExact},
    // Constant-size samples, several to a chunk, with filler between the chunks (DV: exact
    // natively, above 80 dB in the 32-bit build; read from the wrong bytes, 3 to 12 dB).
    {"dv_gaps.mov", false, 45},
    {"yuv2_gaps.mov", false, kExact},
};

// The movie's reference frames (top row first) and its size.
struct Reference {
    LONG width = 0, height = 0;
    Bytes frames;
    std::size_t FrameBytes() const { return std::size_t(width) * height * 4; }
    std::size_t Count() const { return frames.size() / FrameBytes(); }
    // Frame n, bottom row first as the component delivers it.
    Bytes BottomUp(std::size_t n) const {
        return FlipRows(frames.data() + n * FrameBytes(), width, height);
    }
};

Reference LoadReference(IQuickTimeFile* file, const std::string& movie) {
    Reference r;
    r.width = Property(file, &IQuickTimeFile::get_videoWidth);
    r.height = Property(file, &IQuickTimeFile::get_videoHeight);
    r.frames = ReadBytes(ReadingFixture(BaseName(movie) + ".bgra"));
    EXPECT_FALSE(r.frames.empty()) << "missing reference of " << movie;
    return r;
}

// The reference frame brought to width x height as the component does it.
Bytes ResizedReference(const Reference& r, std::size_t n, LONG width, LONG height, bool bilinear) {
    return ResizedPicture(r.BottomUp(n), r.width, r.height, width, height, bilinear);
}

class VideoReading : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoReading, EveryFrameAtTheTrackSizeMatchesLibavcodec) {
    const VideoCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    Reference r = LoadReference(file.Get(), c.file);
    ASSERT_GT(r.Count(), 10u);
    const LONG frames = Property(file.Get(), &IQuickTimeFile::get_videoFramesCount);
    EXPECT_EQ(static_cast<std::size_t>(frames), r.Count());

    // The codec component consumed frame 0 when the movie opened.
    std::size_t expectedFrame = c.mpeg4 ? 1 : 0;
    Bytes picture;
    while (ReadFrame(file.Get(), r.width, r.height, picture)) {
        ASSERT_LT(expectedFrame, r.Count());
        EXPECT_EQ(CurrentFrame(file.Get()), static_cast<LONG>(expectedFrame + 1));
        ExpectPicture(picture, r.BottomUp(expectedFrame), std::size_t(r.width) * r.height,
                      c.minPsnr, "frame " + std::to_string(expectedFrame));
        ++expectedFrame;
    }
    EXPECT_EQ(expectedFrame, r.Count()) << "every frame is delivered, then no more";
    // ReadVideo at the end: an empty array and "File format error.".
    SafeArrayPtr last;
    EXPECT_EQ(static_cast<unsigned>(file->ReadVideo(last.Put())), 0x80040303u);
    EXPECT_EQ(SafeArrayElementCount(last.Get()), 0u);
}

TEST_P(VideoReading, OtherSizesAreOurResizeOfTheReference) {
    const VideoCase& c = GetParam();
    struct Size {
        LONG width, height;
        LONG mode;
    };
    for (Size size : {Size{80, 60, 0}, Size{80, 60, 1}, Size{203, 151, 0}, Size{203, 151, 1},
                      Size{33, 17, 1}}) {
        auto file = OpenMovie(ReadingFixture(c.file));
        ASSERT_TRUE(file);
        Reference r = LoadReference(file.Get(), c.file);
        double rate = 0;
        ASSERT_EQ(file->get_videoFrameRate(&rate), S_OK);
        ASSERT_EQ(file->SetVideoArrayFormat(size.width, size.height, rate), S_OK);
        ASSERT_EQ(file->put_ResizingMode(size.mode), S_OK);
        std::size_t expectedFrame = c.mpeg4 ? 1 : 0;
        Bytes picture;
        for (int i = 0; i < 8; ++i, ++expectedFrame) {
            ASSERT_TRUE(ReadFrame(file.Get(), size.width, size.height, picture));
            ExpectPicture(
                picture,
                ResizedReference(r, expectedFrame, size.width, size.height, size.mode == 1),
                std::size_t(size.width) * size.height, c.minPsnr,
                std::to_string(size.width) + "x" + std::to_string(size.height) + " mode " +
                    std::to_string(size.mode) + " frame " + std::to_string(expectedFrame));
        }
        // ReadVideo hands out the same size.
        SafeArrayPtr array;
        ASSERT_EQ(file->ReadVideo(array.Put()), S_OK);
        EXPECT_EQ(SafeArrayElementCount(array.Get()), std::size_t(size.width) * size.height * 4);
    }
}

// After SeekToFrame(f) the next picture is frame f + 1 for "mp4v" (reopening its decoder consumes
// the key frame) and frame f for the others, decoded from the key frame before it.
TEST_P(VideoReading, SeekToFrameDecodesForwardFromTheKeyFrame) {
    const VideoCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    Reference r = LoadReference(file.Get(), c.file);
    const LONG count = static_cast<LONG>(r.Count());
    for (LONG target : std::vector<LONG>{7, 12, 13, 3, 0, 23, count - 3, 5}) {
        ASSERT_EQ(file->SeekToFrame(target), S_OK) << target;
        const LONG expected = c.mpeg4 ? target + 1 : target;
        Bytes picture;
        ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture)) << target;
        EXPECT_EQ(CurrentFrame(file.Get()), expected + 1) << "after SeekToFrame(" << target << ")";
        ExpectPicture(picture, r.BottomUp(static_cast<std::size_t>(expected)),
                      std::size_t(r.width) * r.height, c.minPsnr,
                      "after SeekToFrame(" + std::to_string(target) + ")");
    }
}

// SkipVideo forward and back lands on whole pictures: the next frame is the reference's frame at
// the new position, also between key frames.
TEST_P(VideoReading, SkipVideoLandsOnWholePictures) {
    const VideoCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    Reference r = LoadReference(file.Get(), c.file);
    Bytes picture;
    for (LONG skip : std::vector<LONG>{7, 9, -5, -13, 20, -1}) {
        const LONG before = CurrentFrame(file.Get());
        ASSERT_EQ(file->SkipVideo(skip), S_OK);
        const LONG expected = std::clamp<LONG>(before + skip, 0, static_cast<LONG>(r.Count()));
        EXPECT_EQ(CurrentFrame(file.Get()), expected);
        ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture)) << skip;
        ExpectPicture(
            picture, r.BottomUp(static_cast<std::size_t>(expected)),
            std::size_t(r.width) * r.height, c.minPsnr,
            "after SkipVideo(" + std::to_string(skip) + ") to frame " + std::to_string(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, VideoReading, testing::ValuesIn(kVideoCases));

// A walk of seeks and reads over a movie with a key frame every 12 frames (0, 12, 24, 36, 48 of
// 50). A seek to a frame the cursor is on its way to within its group of pictures decodes on from
// the cursor, with pictures still held by decoding threads and B-frame reordering; the others start
// again from the key frame. Every picture is libavcodec's of its frame, and where the movie has
// sound, the sound after each seek stands where a fresh object's seek to the same frame puts it
// and gives the same samples.
struct SeekStep {
    LONG seek;         // -1: no seek, only reading
    int reads;         // pictures read afterwards
    LONG audioBefore;  // sound sample frames read before the seek, in a movie with sound
};
const SeekStep kSeekWalk[] = {
    {-1, 3, 0},                // from the start
    {9, 1, 0},                 // forward within the first group, after reading
    {10, 1, 0},                // the frame the cursor stands on (MPEG-4 Video: the one before)
    {10, 1, 0},                // one back
    {15, 1, 0},                // across the key frame 12
    {20, 2, 0},                // forward within that group
    {23, 1, 700},              // after reading sound
    {-1, 4, 0},                // reading across the key frame 24
    {30, 1, 0},                // forward, the key frame 24 passed by reading
    {33, 1, 300}, {32, 1, 0},  // back within the group
    {47, 1, 0},                // across two key frames
    {5, 1, 0},                 // far back
    {8, 1, 0},
};

class SeekWalk : public testing::TestWithParam<VideoCase> {};

TEST_P(SeekWalk, EveryPictureIsThatOfItsFrame) {
    const VideoCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    Reference r = LoadReference(file.Get(), c.file);
    ASSERT_EQ(r.Count(), 50u);
    VARIANT_BOOL sound = VARIANT_FALSE;
    ASSERT_EQ(file->get_hasAudio(&sound), S_OK);
    // The frame the next picture shows.
    LONG next = c.mpeg4 ? 1 : 0;
    for (const SeekStep& step : kSeekWalk) {
        const std::string where = step.seek < 0
                                      ? "reading on from frame " + std::to_string(next)
                                      : "after SeekToFrame(" + std::to_string(step.seek) + ")";
        if (sound && step.audioBefore > 0) {
            SafeArrayPtr skipped;
            ASSERT_EQ(file->ReadAudio(step.audioBefore, skipped.Put()), S_OK);
        }
        if (step.seek >= 0) {
            ASSERT_EQ(file->SeekToFrame(step.seek), S_OK) << where;
            next = c.mpeg4 ? step.seek + 1 : step.seek;
            EXPECT_EQ(CurrentFrame(file.Get()), next) << where;
            if (sound) {
                auto fresh = OpenMovie(ReadingFixture(c.file));
                ASSERT_TRUE(fresh);
                ASSERT_EQ(fresh->SeekToFrame(step.seek), S_OK);
                EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample),
                          Property(fresh.Get(), &IQuickTimeFile::get_audioCurrentSample))
                    << where;
                SafeArrayPtr ours, theirs;
                ASSERT_EQ(file->ReadAudio(200, ours.Put()), S_OK);
                ASSERT_EQ(fresh->ReadAudio(200, theirs.Put()), S_OK);
                ASSERT_EQ(SafeArrayElementCount(ours.Get()), SafeArrayElementCount(theirs.Get()));
                SafeArrayData a(ours.Get()), b(theirs.Get());
                EXPECT_EQ(std::memcmp(a.Get(), b.Get(), SafeArrayElementCount(ours.Get()) * 2), 0)
                    << "the sound " << where;
            }
        }
        for (int i = 0; i < step.reads; ++i, ++next) {
            Bytes picture;
            ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture)) << where;
            ExpectPicture(picture, r.BottomUp(static_cast<std::size_t>(next)),
                          std::size_t(r.width) * r.height, c.minPsnr,
                          "frame " + std::to_string(next) + " " + where);
            EXPECT_EQ(CurrentFrame(file.Get()), next + 1) << where;
        }
    }
}

const VideoCase kSeekWalkCases[] = {
    {"h264_bf.mp4", false, 45},    {"h264_bf_aac.mp4", false, 45}, {"h264_bf_frag.mp4", false, 45},
    {"hevc_bf.mp4", false, 45},    {"mp4v_aac.mov", true, 45},     {"mp4v_bf.mov", true, kExact},
    {"svq1_s16be.mov", false, 40}, {"h263_s16le.mov", false, 40},
};
INSTANTIATE_TEST_SUITE_P(Codings, SeekWalk, testing::ValuesIn(kSeekWalkCases));

// A video sample description whose picture size disagrees with the stream: the size the stream
// codes its pictures at wins, as libavcodec decodes them and ffprobe reports them, over the
// description's and the track header's. The movies are copies with both sizes patched; the IMX
// movie is as ffmpeg writes it, a 720x576 description over 720x512 pictures.
struct DescriptionSizeCase {
    const char* file;
    const char* code;  // the description's four-character code; null: no patch
    std::uint16_t describedWidth, describedHeight;
    LONG width, height;  // the stream's
    double minPsnr;
};
void PrintTo(const DescriptionSizeCase& c, std::ostream* os) {
    *os << c.file << " described as " << c.describedWidth << "x" << c.describedHeight;
}

// A copy of movie whose sample description of code and whose track headers with a picture size
// give width x height; its path.
std::string PatchedCopy(const std::string& movie, const char* code, std::uint16_t width,
                        std::uint16_t height) {
    Bytes bytes = ReadBytes(ReadingFixture(movie));
    auto find = [&](const char* what, std::size_t from) {
        const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                    what, what + 4);
        return static_cast<std::size_t>(at - bytes.begin());
    };
    auto put16 = [&](std::size_t at, std::uint16_t value) {
        bytes[at] = static_cast<std::uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(value);
    };
    // The sample entry: its code, then 24 bytes of fields before width and height.
    const std::size_t entry = find(code, find("stsd", 0));
    EXPECT_LT(entry + 32, bytes.size()) << code << " in " << movie;
    if (entry + 32 >= bytes.size()) return {};
    put16(entry + 28, width);
    put16(entry + 30, height);
    // Track headers end with width and height in 16.16.
    for (std::size_t at = find("tkhd", 0); at < bytes.size(); at = find("tkhd", at + 4)) {
        const std::size_t start = at - 4;
        const std::size_t size = std::size_t(bytes[start]) << 24 |
                                 std::size_t(bytes[start + 1]) << 16 |
                                 std::size_t(bytes[start + 2]) << 8 | bytes[start + 3];
        if (size < 92 || start + size > bytes.size() || bytes[start + size - 8] == 0) continue;
        put16(start + size - 8, width);
        put16(start + size - 4, height);
    }
    const std::string path = ReadingFixture("patched-" + movie);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

class DescriptionSize : public testing::TestWithParam<DescriptionSizeCase> {};

TEST_P(DescriptionSize, TheStreamsPictureSizeWins) {
    const DescriptionSizeCase& c = GetParam();
    const std::string path = c.code
                                 ? PatchedCopy(c.file, c.code, c.describedWidth, c.describedHeight)
                                 : ReadingFixture(c.file);
    ASSERT_FALSE(path.empty());
    auto file = OpenMovie(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), c.width);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoHeight), c.height);
    Reference r = LoadReference(file.Get(), c.file);
    ASSERT_EQ(r.frames.size() % r.FrameBytes(), 0u) << "libavcodec decodes the stream's size";
    std::size_t n = 0;
    Bytes picture;
    while (ReadFrame(file.Get(), c.width, c.height, picture)) {
        ASSERT_LT(n, r.Count());
        ExpectPicture(picture, r.BottomUp(n), std::size_t(c.width) * c.height, c.minPsnr,
                      "frame " + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, r.Count());
    // After a seek the decoder starts again at the stream's size.
    ASSERT_EQ(file->SeekToFrame(1), S_OK);
    ASSERT_TRUE(ReadFrame(file.Get(), c.width, c.height, picture));
    ExpectPicture(picture, r.BottomUp(1), std::size_t(c.width) * c.height, c.minPsnr,
                  "frame 1 after SeekToFrame(1)");
}

const DescriptionSizeCase kDescriptionSizeCases[] = {
    {"mjpeg_s16le.mov", "jpeg", 176, 144, 160, 120, 40},
    {"png_90x60.mov", "png ", 64, 40, 90, 60, kExact},
    {"h264_bf.mp4", "avc1", 320, 240, 160, 120, 45},
    {"mx5p_imx.mov", nullptr, 720, 576, 720, 512, 40},
};
INSTANTIATE_TEST_SUITE_P(Codings, DescriptionSize, testing::ValuesIn(kDescriptionSizeCases));

// Movies from other writers: every frame at the track size, and resized to a size whose width the
// picture is cut to a multiple of 4 for (rw01 is 190 pixels wide), against libavcodec's decode of
// every stored sample.
struct RealCase {
    const char* file;
    bool mpeg4;
    double minPsnr;
};
void PrintTo(const RealCase& c, std::ostream* os) {
    *os << c.file;
}

class RealMovieFrames : public testing::TestWithParam<RealCase> {};

TEST_P(RealMovieFrames, MatchLibavcodecAtTheTrackSizeAndResized) {
    const RealCase& c = GetParam();
    auto file = OpenMovie(RealMovie(c.file));
    ASSERT_TRUE(file);
    Reference r;
    r.width = Property(file.Get(), &IQuickTimeFile::get_videoWidth);
    r.height = Property(file.Get(), &IQuickTimeFile::get_videoHeight);
    r.frames = ReadBytes(ReadingFixture("real/" + BaseName(c.file) + ".bgra"));
    ASSERT_FALSE(r.frames.empty()) << "missing reference (made by the reading_fixtures test)";
    ASSERT_EQ(r.frames.size() % r.FrameBytes(), 0u)
        << "the decoder's size is the one ffmpeg decodes";
    std::size_t expected = c.mpeg4 ? 1 : 0;
    Bytes picture;
    while (ReadFrame(file.Get(), r.width, r.height, picture)) {
        ASSERT_LT(expected, r.Count());
        ExpectPicture(picture, r.BottomUp(expected), std::size_t(r.width) * r.height, c.minPsnr,
                      "frame " + std::to_string(expected));
        ++expected;
    }
    EXPECT_EQ(expected, r.Count());

    ASSERT_EQ(file->SeekToFrame(0), S_OK);
    double rate = 0;
    file->get_videoFrameRate(&rate);
    ASSERT_EQ(file->SetVideoArrayFormat(81, 47, rate), S_OK);
    ASSERT_EQ(file->put_ResizingMode(1), S_OK);
    expected = c.mpeg4 ? 1 : 0;
    for (int i = 0; i < 5; ++i, ++expected) {
        ASSERT_TRUE(ReadFrame(file.Get(), 81, 47, picture));
        ExpectPicture(picture, ResizedReference(r, expected, 81, 47, true), 81 * 47, c.minPsnr,
                      "81x47 frame " + std::to_string(expected));
    }
}

const RealCase kRealCases[] = {
    {"rw01_apple_sample_mpeg4_mp4v_aac.mp4", true, 40},
    {"rw03_phone_MOV00006_s263_samr.3gp", false, 40},
    {"rw06_quicktime7_photo-jpeg_320x240_25fps.mov", false, 38},
    {"rw07_quicktime7_png_320x240_25fps.mov", false, kExact},
};
INSTANTIATE_TEST_SUITE_P(OtherWriters, RealMovieFrames, testing::ValuesIn(kRealCases));

// Which frames come at other host rates, from the cursor where opening left it; each picture is the
// reference's frame of that number, so the frames passed over were decoded on the way and a
// repeated picture is the same frame again.
struct RateCase {
    const char* file;
    double trackRate;
    double hostRate;
    std::vector<LONG> frames;
};
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.file << " at " << c.hostRate;
}

class HostFrameRate : public testing::TestWithParam<RateCase> {};

TEST_P(HostFrameRate, DeliversTheMappedFrames) {
    const RateCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    Reference r = LoadReference(file.Get(), c.file);
    double rate = 0;
    ASSERT_EQ(file->get_videoFrameRate(&rate), S_OK);
    ASSERT_DOUBLE_EQ(rate, c.trackRate);
    const bool mpeg4 = std::string(c.file).starts_with("mp4v");
    if (!mpeg4) {
        ASSERT_EQ(file->SeekToFrame(0), S_OK);
    }
    ASSERT_EQ(file->SetVideoArrayFormat(r.width, r.height, c.hostRate), S_OK);
    std::vector<LONG> delivered;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        Bytes picture;
        ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture));
        const LONG frame = CurrentFrame(file.Get()) - 1;
        delivered.push_back(frame);
        ExpectPicture(picture, r.BottomUp(static_cast<std::size_t>(frame)),
                      std::size_t(r.width) * r.height, mpeg4 ? 45 : 40,
                      "frame " + std::to_string(frame));
    }
    EXPECT_EQ(delivered, c.frames);
}

// The movies decoded through the QuickTime bridge are read from frame 0; the "mp4v" movie from
// frame 1, where opening left its cursor. Host frame k shows source frame round(k x track rate /
// host rate): frames are left out evenly below the track's rate and repeated above it.
const RateCase kRateCases[] = {
    {"mjpeg_s16le.mov", 25, 12.5, {0, 2, 4, 6}},
    {"mjpeg_s16le.mov", 25, 25.0 / 3, {0, 3, 6, 9}},
    {"mjpeg_s16le.mov", 25, 50, {0, 1, 1, 2, 2, 3}},
    {"mjpeg_s16le.mov", 25, 75, {0, 0, 1, 1, 1, 2, 2}},
    {"mjpeg_30fps.mov", 30, 25, {0, 1, 2, 4, 5, 6, 7, 8, 10}},
    {"mjpeg_s16le.mov", 25, 25, {0, 1, 2, 3, 4}},
    {"svq1_s16be.mov", 25, 12.5, {0, 2, 4, 6}},
    {"h263_s16le.mov", 25, 25.0 / 3, {0, 3, 6}},
    {"h264_bf.mp4", 25, 12.5, {0, 2, 4, 6, 8, 10, 12, 14}},
    {"hevc_bf.mp4", 25, 50, {0, 1, 1, 2, 2, 3}},
    {"mp4v_aac.mov", 25, 12.5, {2, 4, 6, 8}},
    {"mp4v_aac.mov", 25, 50, {1, 1, 2, 2, 3}},
    {"mp4v_bf.mov", 25, 12.5, {2, 4, 6, 8, 10, 12, 14, 16}},
    {"mp4v_bf_first.mp4", 25, 50, {1, 1, 2, 2, 3, 3, 4}},
};
INSTANTIATE_TEST_SUITE_P(Rates, HostFrameRate, testing::ValuesIn(kRateCases));

// SeekToFrame puts the sound where the key frame it decodes from stands: frame 30 of a movie with a
// key frame every 12 is reached from frame 24 (960 ms), and the sound follows from there.
TEST(VideoSeeking, SeekToFramePositionsTheSoundAtTheKeyFrame) {
    const Samples reference = ReadSamples(ReadingFixture("svq1_s16be.s16"));
    ASSERT_FALSE(reference.empty());
    auto file = OpenMovie(ReadingFixture("svq1_s16be.mov"));
    ASSERT_TRUE(file);
    VARIANT_BOOL key = VARIANT_FALSE;
    ASSERT_EQ(file->IsKeyFrame(25, &key), S_OK);
    ASSERT_EQ(key, 1) << "frame 24 (sample 25) is a key frame";
    ASSERT_EQ(file->SeekToFrame(30), S_OK);
    EXPECT_EQ(CurrentFrame(file.Get()), 30);
    const LONG at = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
    EXPECT_EQ(at, 42336);
    SafeArrayPtr array;
    ASSERT_EQ(file->ReadAudio(100, array.Put()), S_OK);
    ASSERT_EQ(SafeArrayElementCount(array.Get()), 200u);
    SafeArrayData data(array.Get());
    EXPECT_TRUE(std::equal(data.As<std::int16_t>(), data.As<std::int16_t>() + 200,
                           reference.begin() + 2 * at));
}

// When the sound ends before the pictures, the last two frames are not delivered.
TEST(VideoSeeking, ShorterSoundLeavesOutTheLastFrames) {
    auto file = OpenMovie(ReadingFixture("short_sound.mov"));
    ASSERT_TRUE(file);
    const LONG frames = Property(file.Get(), &IQuickTimeFile::get_videoFramesCount);
    ASSERT_EQ(frames, 50);
    Bytes picture;
    LONG delivered = 0;
    while (delivered <= frames && ReadFrame(file.Get(), 64, 48, picture))
        ++delivered;
    EXPECT_EQ(delivered, frames - 2);
}

TEST(VideoSeeking, SeekSkipAndClosedObject) {
    auto file = OpenMovie(ReadingFixture("mjpeg_s16le.mov"));
    ASSERT_TRUE(file);
    // Seek by time: 25 fps, 440 ms is frame 11.
    ASSERT_EQ(file->Seek(440), S_OK);
    EXPECT_EQ(CurrentFrame(file.Get()), 11);
    // SkipVideo moves the cursor and clamps at both ends.
    ASSERT_EQ(file->SeekToFrame(3), S_OK);
    EXPECT_EQ(file->SkipVideo(-5), S_OK);
    EXPECT_EQ(CurrentFrame(file.Get()), 0);
    EXPECT_EQ(file->SkipVideo(7), S_OK);
    EXPECT_EQ(CurrentFrame(file.Get()), 7);
    EXPECT_EQ(file->SkipVideo(1000), S_OK);
    EXPECT_EQ(CurrentFrame(file.Get()), 50);
    VARIANT_BOOL delivered = VARIANT_TRUE;
    SafeArrayPtr array = PictureArray(160, 120);
    EXPECT_EQ(file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &delivered), S_OK);
    EXPECT_EQ(delivered, VARIANT_FALSE);

    // Bad host formats are refused and change nothing.
    EXPECT_EQ(file->SetVideoArrayFormat(0, 120, 25), E_INVALIDARG);
    EXPECT_EQ(file->SetVideoArrayFormat(160, 120, 0), E_INVALIDARG);
    EXPECT_EQ(file->SetVideoArrayFormat(160, 120, std::numeric_limits<double>::quiet_NaN()),
              E_INVALIDARG);
    EXPECT_EQ(file->SetVideoArrayFormat(100000, 100000, 25), E_INVALIDARG);
    ASSERT_EQ(file->SeekToFrame(0), S_OK);
    Bytes picture;
    EXPECT_TRUE(ReadFrame(file.Get(), 160, 120, picture));

    ASSERT_EQ(file->CloseFile(), S_OK);
    EXPECT_EQ(static_cast<unsigned>(file->SeekToFrame(0)), 0x8004030Au);
    EXPECT_EQ(static_cast<unsigned>(file->Seek(0)), 0x8004030Au);
    SafeArrayPtr empty;
    EXPECT_EQ(file->ReadVideo(empty.Put()), S_OK);
    ASSERT_TRUE(empty);
    EXPECT_EQ(SafeArrayElementCount(empty.Get()), 0u);
    delivered = VARIANT_TRUE;
    EXPECT_EQ(file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &delivered), S_OK);
    EXPECT_EQ(delivered, VARIANT_FALSE);
}

// The 2004 phone's movie marks every 50th frame as a sync sample although those pictures are
// inter-coded: SeekToFrame decodes from the last picture that is intra-coded, so every frame after
// a seek equals the linear decode.
TEST(VideoSeeking, SyncSamplesThatDecodeInterCodedAreNoStartingPoint) {
    auto file = OpenMovie(RealMovie("rw03_phone_MOV00006_s263_samr.3gp"));
    ASSERT_TRUE(file);
    const LONG width = Property(file.Get(), &IQuickTimeFile::get_videoWidth);
    const LONG height = Property(file.Get(), &IQuickTimeFile::get_videoHeight);
    std::vector<Bytes> linear;
    Bytes picture;
    while (ReadFrame(file.Get(), width, height, picture))
        linear.push_back(picture);
    ASSERT_GT(linear.size(), 160u);
    for (LONG target : {120, 55, 160, 101}) {
        ASSERT_EQ(file->SeekToFrame(target), S_OK);
        for (LONG n = target; n < target + 3; ++n) {
            ASSERT_TRUE(ReadFrame(file.Get(), width, height, picture)) << n;
            EXPECT_TRUE(picture == linear[static_cast<std::size_t>(n)])
                << "frame " << n << " after SeekToFrame(" << target << ")";
        }
        ASSERT_EQ(file->SkipVideo(-30), S_OK);
        const LONG at = CurrentFrame(file.Get());
        ASSERT_TRUE(ReadFrame(file.Get(), width, height, picture));
        EXPECT_TRUE(picture == linear[static_cast<std::size_t>(at)]) << "after SkipVideo to " << at;
    }
}

// "DecoderThreads" sets the decoding threads of heavy codings for the object (taken by the next
// decoder it prepares) and reads back; 1 decodes single-threaded, with the same pictures; other
// names do nothing.
TEST(VideoReadingThreads, DecoderThreadsIsSetAndReadBack) {
    auto file = OpenMovie(ReadingFixture("h264_bf.mp4"));
    ASSERT_TRUE(file);
    Bstr name(OLESTR("DecoderThreads"));
    Variant value;
    ASSERT_EQ(file->GetAdditionalParam(name.Get(), &value), S_OK);
    ASSERT_EQ(value.vt, VT_I4);
    EXPECT_GE(value.lVal, 1);
    EXPECT_LE(value.lVal, 8);
    Variant one;
    one.vt = VT_I4;
    one.lVal = 1;
    ASSERT_EQ(file->SetAdditionalParam(name.Get(), one), S_OK);
    Variant back;
    ASSERT_EQ(file->GetAdditionalParam(name.Get(), &back), S_OK);
    EXPECT_EQ(back.lVal, 1);
    Bstr other(OLESTR("Threads"));
    ASSERT_EQ(file->SetAdditionalParam(other.Get(), one), S_OK);

    Reference r = LoadReference(file.Get(), "h264_bf.mp4");
    ASSERT_EQ(file->SeekToFrame(0), S_OK);
    Bytes picture;
    for (std::size_t n = 0; n < r.Count(); ++n) {
        ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture)) << n;
        ExpectPicture(picture, r.BottomUp(n), std::size_t(r.width) * r.height, 45,
                      "frame " + std::to_string(n) + " on one thread");
    }
    EXPECT_FALSE(ReadFrame(file.Get(), r.width, r.height, picture)) << "no more than the frames";
}

}  // namespace
}  // namespace zep::test
