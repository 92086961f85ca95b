// Reading on the movie's timeline ("ApplyEditLists") against what ffmpeg's mov demuxer presents of
// the same movies (make_edit_fixtures.sh): frame and sample counts, every picture, the sound at zero
// shift, key frames, seeking and skipping; and the real-world movies with edit lists, by ffprobe's
// counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/variant.h"
#include "reading_test_support.h"

namespace zep::test {
namespace {

std::string EditFixture(const std::string& name) {
    return BuildDir() + "/fixtures/edits/" + name;
}

// "key value..." lines of a facts file.
std::map<std::string, std::string> ReadFacts(const std::string& path) {
    std::map<std::string, std::string> facts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
    }
    return facts;
}

VARIANT Flag(bool on) {
    VARIANT value;
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
}

// An object with the movie open on its timeline (and for its sound when it has no pictures).
ComPtr<IQuickTimeFile> OpenOnTimeline(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    if (!file) return file;
    Bstr apply(OLESTR("ApplyEditLists"));
    Bstr soundOnly(OLESTR("SoundOnly"));
    EXPECT_EQ(file->SetAdditionalParam(apply.Get(), Flag(true)), S_OK);
    EXPECT_EQ(file->SetAdditionalParam(soundOnly.Get(), Flag(true)), S_OK);
    Bstr name = Bstr::FromUtf8(path);
    const HRESULT hr = file->OpenFile(name.Get());
    EXPECT_EQ(hr, S_OK) << path;
    if (FAILED(hr)) file.Reset();
    return file;
}

// ffmpeg's pictures of a movie, top row first, and the frame size.
struct Pictures {
    Bytes bytes;
    LONG width = 0, height = 0;
    std::size_t Count() const { return bytes.size() / (std::size_t(width) * height * 4); }
    Bytes BottomUp(std::size_t n) const {
        return FlipRows(bytes.data() + n * std::size_t(width) * height * 4, width, height);
    }
};

Pictures ReferencePictures(IQuickTimeFile* file, const std::string& base) {
    Pictures p;
    p.bytes = ReadBytes(EditFixture(base + ".bgra"));
    p.width = Property(file, &IQuickTimeFile::get_videoWidth);
    p.height = Property(file, &IQuickTimeFile::get_videoHeight);
    return p;
}

std::vector<long> Numbers(const std::string& text) {
    std::vector<long> numbers;
    std::istringstream in(text);
    long n = 0;
    while (in >> n)
        numbers.push_back(n);
    return numbers;
}

struct TimelineCase {
    const char* file;
    // Frames an empty edit at the start holds the first picture for (ffmpeg starts the stream
    // that much later: its start time), and the samples of silence it gives the sound.
    long heldFrames;
    long silence;
    long samples;  // the sound's edits' duration at the track's rate: what the host gets
    double minPsnr;
    double minSnr;
};

// mp4v decodes bit-exact with libavcodec's; H.264 through our services within 45 dB.
const TimelineCase kTimelineCases[] = {
    {"aac_priming.mp4", 0, 0, 88200, kExact, 40},    // AAC priming of 1024 samples
    {"mp3_priming.mov", 0, 0, 88200, kExact, 40},    // MP3 priming of 1105 samples
    {"h264_bf_aac.mov", 0, 0, 176400, 45, 40},       // B-frames: an edit for the delay
    {"late_start.mov", 0, 0, 119070, 45, 40},        // -ss 1.3 stream copy, between key frames
    {"two_edits.mov", 0, 0, 35280, kExact, kExact},  // frames 10-19 and 30-39, samples alike
    {"empty_start.mov", 13, 22050, 110250, kExact, kExact},  // 0.5 s empty, then everything
    {"rate_two.mov", 0, 0, 79380, kExact, kExact},           // rate 2, read as 1
};

class TimelineReading : public testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineReading, PicturesAndSoundAreWhatFfmpegPresents) {
    const TimelineCase& c = GetParam();
    const std::string base = BaseName(c.file);
    auto file = OpenOnTimeline(EditFixture(c.file));
    ASSERT_TRUE(file);
    const auto facts = ReadFacts(EditFixture(base + ".facts"));
    const long ffprobeFrames = std::stol(facts.at("frames"));
    if (c.heldFrames > 0) {
        EXPECT_NEAR(std::stod(facts.at("vstart")), c.heldFrames / 25.0, 1e-6);
        EXPECT_NEAR(std::stod(facts.at("astart")), c.silence / 44100.0, 1e-6);
    }

    // Frame counts and every picture.
    const Pictures r = ReferencePictures(file.Get(), base);
    ASSERT_EQ(r.Count(), std::size_t(ffprobeFrames));
    const LONG frames = Property(file.Get(), &IQuickTimeFile::get_videoFramesCount);
    EXPECT_EQ(frames, ffprobeFrames + c.heldFrames);
    Bytes picture;
    LONG read = 0;
    while (ReadFrame(file.Get(), r.width, r.height, picture) && read < frames + 5) {
        const std::size_t expected = read < c.heldFrames ? 0 : std::size_t(read - c.heldFrames);
        ASSERT_LT(expected, r.Count()) << c.file << ": more pictures than ffmpeg's";
        const double psnr =
            Psnr(picture.data(), r.BottomUp(expected).data(), std::size_t(r.width) * r.height);
        EXPECT_GE(psnr, c.minPsnr) << c.file << " frame " << read;
        ++read;
    }
    EXPECT_EQ(read, frames) << c.file;

    // Key frames: ffprobe's key pictures, on the timeline.
    std::vector<long> keys;
    const LONG keyCount = [&] {
        LONG n = 0;
        EXPECT_EQ(file->GetKeyFrameCount(&n), S_OK);
        return n;
    }();
    for (LONG i = 1; i <= keyCount; ++i) {
        LONG number = 0;
        ASSERT_EQ(file->GetKeyFrameNum(i, &number), S_OK);
        VARIANT_BOOL key = 0;
        ASSERT_EQ(file->IsKeyFrame(number, &key), S_OK);
        EXPECT_NE(key, 0) << number;
        keys.push_back(number - 1 - c.heldFrames);
    }
    EXPECT_EQ(keys, Numbers(facts.at("keys"))) << c.file;

    // The sound: silence for an empty edit, then ffmpeg's at zero shift. ffmpeg hands out the last
    // packet whole (of AAC 89088 samples where the edit says 88200); the reader cuts it where the
    // edit ends, so the common part is compared and the length counted against the edit.
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioSamplesCount), c.samples);
    const Samples ours = ReadAllAudio(file.Get(), 4096);
    const Samples ffmpeg = ReadSamples(EditFixture(base + ".s16"));
    ASSERT_EQ(ours.size(), std::size_t(c.samples) * 2) << c.file;
    ASSERT_GE(ffmpeg.size() + std::size_t(c.silence) * 2, ours.size()) << c.file;
    EXPECT_TRUE(std::all_of(ours.begin(), ours.begin() + c.silence * 2,
                            [](std::int16_t v) { return v == 0; }));
    const std::size_t common = ours.size() - std::size_t(c.silence) * 2;
    EXPECT_GE(Snr(ffmpeg.data(), ours.data() + c.silence * 2, common), c.minSnr) << c.file;
}

// Seeking and skipping count on the timeline: the picture after SeekToFrame and SkipVideo is
// ffmpeg's of that frame, the sound after SeekToSample and SkipAudio ffmpeg's from the position.
TEST_P(TimelineReading, SeekingAndSkippingCountOnTheTimeline) {
    const TimelineCase& c = GetParam();
    const std::string base = BaseName(c.file);
    auto file = OpenOnTimeline(EditFixture(c.file));
    ASSERT_TRUE(file);
    const Pictures r = ReferencePictures(file.Get(), base);
    const LONG frames = Property(file.Get(), &IQuickTimeFile::get_videoFramesCount);
    Bytes picture;
    for (LONG target : {LONG(frames / 2), LONG(3), LONG(frames - 2), LONG(1)}) {
        ASSERT_EQ(file->SeekToFrame(target), S_OK);
        EXPECT_EQ(CurrentFrame(file.Get()), target);
        ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture)) << target;
        const std::size_t expected = std::size_t(std::max<long>(target - c.heldFrames, 0));
        EXPECT_GE(
            Psnr(picture.data(), r.BottomUp(expected).data(), std::size_t(r.width) * r.height),
            c.minPsnr)
            << c.file << " after SeekToFrame(" << target << ")";
        ASSERT_EQ(file->SkipVideo(4), S_OK);
        EXPECT_EQ(CurrentFrame(file.Get()), std::min<LONG>(target + 5, frames));
        if (target + 5 < frames) {
            ASSERT_TRUE(ReadFrame(file.Get(), r.width, r.height, picture));
            EXPECT_GE(
                Psnr(picture.data(),
                     r.BottomUp(std::size_t(std::max<long>(target + 5 - c.heldFrames, 0))).data(),
                     std::size_t(r.width) * r.height),
                c.minPsnr)
                << c.file << " after SkipVideo(4) from " << target;
        }
    }

    const Samples ffmpeg = ReadSamples(EditFixture(base + ".s16"));
    for (LONG target : {LONG(c.samples / 2), LONG(c.samples * 3 / 4)}) {
        ASSERT_EQ(file->SeekToSample(target), S_OK);
        LONG at = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
        EXPECT_LE(at, target);
        ASSERT_EQ(file->SkipAudio(3000), S_OK);
        EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample), at + 3000);
        at += 3000;
        SafeArrayPtr array;
        ASSERT_EQ(file->ReadAudio(4096, array.Put()), S_OK);
        ASSERT_EQ(SafeArrayElementCount(array.Get()), 4096u * 2);
        SafeArrayData data(array.Get());
        const long from = (at - c.silence) * 2;
        ASSERT_GE(from, 0);
        ASSERT_LE(std::size_t(from) + 8192, ffmpeg.size());
        EXPECT_GE(Snr(ffmpeg.data() + from, data.As<std::int16_t>(), 8192), c.minSnr)
            << c.file << " from sample " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, TimelineReading, testing::ValuesIn(kTimelineCases));

// Without the setting the movie reads as its media: AAC's priming and the whole last packet, every
// stored picture; the setting is a Boolean, False at first.
TEST(TimelineSetting, OffByDefaultAndBooleanOnly) {
    auto file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    Bstr apply(OLESTR("ApplyEditLists"));
    Variant value;
    ASSERT_EQ(file->GetAdditionalParam(apply.Get(), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_FALSE);
    Variant text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(OLESTR("sometimes"));
    EXPECT_EQ(file->SetAdditionalParam(apply.Get(), text), E_INVALIDARG);

    Bstr name = Bstr::FromUtf8(EditFixture("late_start.mov"));
    ASSERT_EQ(file->OpenFile(name.Get()), S_OK);
    EXPECT_GT(Property(file.Get(), &IQuickTimeFile::get_videoFramesCount), 67);
    EXPECT_GT(Property(file.Get(), &IQuickTimeFile::get_audioSamplesCount), 119070 + 1024);
}

// Edit lists no writer makes (durations of 2^32 - 1, media times past the media, only empty
// edits, negative media times, zero durations and rates, 3000 edits jumping about the media):
// each movie opens, reads its first pictures, the last ones after SeekToFrame and its sound to the
// end after SeekToSample, within bounds, and never claims more pictures than the timeline shows.
TEST(TimelineRobustness, HostileEditListsReadToTheirEnd) {
    struct Hostile {
        const char* name;
        long frames;  // -1: not checked (held frames of an empty edit of 2^32 - 1 ms)
    };
    // An empty edit of 2^32 - 1 ms is cut to 2^20 s on both tracks: more samples than the 32-bit
    // properties count, so its sound is not read to the end.
    const Hostile movies[] = {
        {"huge", 50},     {"beyond", 50}, {"empty_only", 50}, {"long_empty", -1},
        {"negative", 50}, {"zero", 50},   {"rate_zero", 50},  {"many", 3000},
    };
    for (const Hostile& h : movies) {
        const std::string movie = std::string("hostile_") + h.name + ".mov";
        auto file = OpenOnTimeline(EditFixture(movie));
        ASSERT_TRUE(file) << movie;
        const LONG frames = Property(file.Get(), &IQuickTimeFile::get_videoFramesCount);
        if (h.frames >= 0) {
            EXPECT_EQ(frames, h.frames) << movie;
        }
        const LONG width = Property(file.Get(), &IQuickTimeFile::get_videoWidth);
        const LONG height = Property(file.Get(), &IQuickTimeFile::get_videoHeight);
        Bytes picture;
        for (LONG n = 0; n < std::min<LONG>(frames, 100); ++n)
            ASSERT_TRUE(ReadFrame(file.Get(), width, height, picture)) << movie << " frame " << n;
        ASSERT_EQ(file->SeekToFrame(frames - 3), S_OK) << movie;
        int last = 0;
        while (last < 10 && ReadFrame(file.Get(), width, height, picture))
            ++last;
        EXPECT_GE(last, 1) << movie;
        EXPECT_LE(last, 3) << movie;

        if (h.frames < 0) {
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoDuration),
                      LONG(1048576000 + 2000))
                << movie;
            continue;
        }
        const LONG samples = Property(file.Get(), &IQuickTimeFile::get_audioSamplesCount);
        ASSERT_EQ(file->SeekToSample(std::max<LONG>(samples - 5000, 0)), S_OK) << movie;
        const LONG from = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
        bool ended = false;
        std::size_t values = 0;
        for (int reads = 0; reads < 3000 && !ended; ++reads) {
            SafeArrayPtr array;
            ASSERT_EQ(file->ReadAudio(4096, array.Put()), S_OK) << movie;
            const auto count = static_cast<std::size_t>(SafeArrayElementCount(array.Get()));
            values += count;
            ended = count == 0;
        }
        EXPECT_TRUE(ended) << movie << ": the sound did not end";
        EXPECT_LE(values / 2, std::size_t(samples - from)) << movie;
    }
}

// The real-world movies with edit lists open on the timeline with ffprobe's frame count and, within
// the last packet ffmpeg hands out whole, its sample count; the sound read is what is counted.
TEST(TimelineReadingReal, CountsAreFfprobes) {
    const std::string shared = SharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared media";
    std::ifstream list(EditFixture("real/list"));
    std::string name;
    int movies = 0;
    while (std::getline(list, name)) {
        const auto facts = ReadFacts(EditFixture("real/" + name + ".facts"));
        std::string path = shared + "/media/real/" + name;
        if (!std::ifstream(path)) path = shared + "/media/today/" + name;
        auto file = OpenOnTimeline(path);
        if (!file) continue;
        ++movies;
        const std::string frames = facts.count("frames") ? facts.at("frames") : "";
        if (!frames.empty() && frames != "N/A" && frames != "0") {
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoFramesCount),
                      std::stol(frames))
                << name;
        }
        // ffmpeg's decode leaves out the silence of an empty edit (its start time).
        const double start = facts.count("astart") && !facts.at("astart").empty()
                                 ? std::stod(facts.at("astart"))
                                 : 0.0;
        const long samples =
            facts.count("samples")
                ? std::stol(facts.at("samples")) +
                      std::lround(start * Property(file.Get(), &IQuickTimeFile::get_audioFrequency))
                : 0;
        // rw04: each AMR sample holds five frames, which ffmpeg counts as one (not a matter of
        // edits); rw10: a header without its media.
        if (samples > 0 && name.rfind("rw04", 0) != 0 && name.rfind("rw10", 0) != 0) {
            const LONG ours = Property(file.Get(), &IQuickTimeFile::get_audioSamplesCount);
            EXPECT_LT(std::abs(ours - samples), 2048) << name;
            ASSERT_EQ(file->SetAudioArrayFormat(
                          Property(file.Get(), &IQuickTimeFile::get_audioFrequency), 1),
                      S_OK);
            const std::size_t read = ReadAllAudio(file.Get(), 4096).size();
            EXPECT_LE(read, std::size_t(ours)) << name;
            EXPECT_LT(std::abs(long(read) - samples), 2048) << name;
        }
    }
    EXPECT_GT(movies, 0);
}

}  // namespace
}  // namespace zep::test
