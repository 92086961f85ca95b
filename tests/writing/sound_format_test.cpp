// The sound of written movies as the host gave it: movies of a known signal (a noise burst in each
// channel at its own sample) in every sound coding, at the rates and channel counts each coding
// carries, for sound_sync_test.sh to find where ffmpeg and GStreamer decode each burst and how long
// the sound lasts; and the rates and channel counts a coding cannot carry, refused by
// SetQTAudioFormat.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "writing_support.h"

namespace zep::test {
namespace {

// Channel c's burst starts at kBurstStart + c x kBurstSpacing and lasts kBurstLength samples.
constexpr std::size_t kBurstStart = 10000;
constexpr std::size_t kBurstSpacing = 3000;
constexpr std::size_t kBurstLength = 1500;

// frames sample frames of channels channels: silence, and each channel's own burst of smoothed
// noise under a sine window (no two channels alike, so a channel in the wrong place shows).
Samples BurstSignal(std::size_t frames, LONG channels) {
    Samples out(frames * static_cast<std::size_t>(channels), 0);
    for (LONG c = 0; c < channels; ++c) {
        std::uint32_t seed = 12345u + 777u * static_cast<std::uint32_t>(c);
        double previous = 0;
        const std::size_t start = kBurstStart + kBurstSpacing * static_cast<std::size_t>(c);
        for (std::size_t k = 0; k < kBurstLength && start + k < frames; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / (1 << 24)) * 2 - 1;
            const double smooth = (noise + previous) / 2;
            previous = noise;
            const double window =
                std::sin(3.14159265358979 * static_cast<double>(k) / kBurstLength);
            out[(start + k) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(20000 * smooth * window);
        }
    }
    return out;
}

struct SyncCase {
    LONG profile;
    LONG rate;
    LONG channels;
};

// Every lossy coding with its delay, PCM as the control, and the rates and channel counts kept.
const SyncCase kSyncCases[] = {
    {1, 44100, 2},  {4, 44100, 2}, {2, 48000, 1},  {6, 22050, 1}, {5, 8000, 2},  {9, 44100, 2},
    {11, 22050, 1}, {15, 8000, 1}, {13, 8000, 1},  {9, 48000, 6}, {1, 48000, 6}, {7, 96000, 2},
    {1, 96000, 2},  {9, 44100, 3}, {10, 48000, 8}, {1, 32000, 8},
};

std::string SyncName(const SyncCase& s) {
    char name[64];
    std::snprintf(name, sizeof name, "sync_a%ld_%ld_%ld.mov", static_cast<long>(s.profile),
                  static_cast<long>(s.rate), static_cast<long>(s.channels));
    return name;
}

// The host's count: not a whole number of any coding's frames, so that the last frame's padding
// is there to be cut.
std::size_t SyncFrames(const SyncCase& s) {
    return static_cast<std::size_t>(s.rate) + 20000 + 123;
}

// Writes signal as a sound-only movie at path in the case's coding.
void WriteSyncMovie(const SyncCase& s, const Samples& signal, const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    ASSERT_EQ(file->put_hasVideo(VARIANT_FALSE), S_OK);
    ASSERT_EQ(file->put_hasAudio(VARIANT_TRUE), S_OK);
    ASSERT_EQ(file->SetQTAudioFormat(s.rate, s.channels, s.profile), S_OK) << LastErrorText();
    Bstr name = Bstr::FromUtf8(path);
    ASSERT_EQ(file->CreateFile(name.Get()), S_OK) << LastErrorText();
    // Writes of 1000 frames, as a host hands its sound over.
    const std::size_t step = 1000 * static_cast<std::size_t>(s.channels);
    for (std::size_t at = 0; at < signal.size(); at += step) {
        ASSERT_EQ(WriteSound(file.Get(), signal.data() + at, std::min(step, signal.size() - at)),
                  S_OK)
            << LastErrorText();
    }
    ASSERT_EQ(file->CloseFile(), S_OK) << LastErrorText();
}

TEST(SoundFormats, KnownSignalsAreWrittenForTheReaders) {
    std::ofstream list(WrittenMovie("sync_list"));
    for (const SyncCase& s : kSyncCases) {
        SCOPED_TRACE(SyncName(s));
        const std::size_t frames = SyncFrames(s);
        const Samples signal = BurstSignal(frames, s.channels);
        {
            std::ofstream reference(WrittenMovie(SyncName(s) + ".s16"), std::ios::binary);
            reference.write(reinterpret_cast<const char*>(signal.data()),
                            static_cast<std::streamsize>(signal.size() * 2));
        }
        WriteSyncMovie(s, signal, WrittenMovie(SyncName(s)));
        list << SyncName(s) << " " << s.profile << " " << s.rate << " " << s.channels << " "
             << frames << "\n";
    }
}

// The lag of channel c's burst in got against the signal: where the two correlate best, within
// 300 samples either way.
long BurstLag(const Samples& signal, const Samples& got, LONG channels, LONG c) {
    const auto n = static_cast<long>(channels);
    const long start = static_cast<long>(kBurstStart + kBurstSpacing * static_cast<std::size_t>(c));
    const long frames = static_cast<long>(got.size()) / n;
    long best = 0;
    double bestScore = -1e300;
    for (long lag = -300; lag <= 300; ++lag) {
        double score = 0;
        for (long k = 0; k < static_cast<long>(kBurstLength); ++k) {
            const long at = start + k + lag;
            if (at < 0 || at >= frames) continue;
            score += double(signal[(start + k) * n + c]) * got[at * n + c];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// Our own reader on the movie's timeline ("ApplyEditLists") gives the host's sound back as the
// host gave it: as many samples, every channel's burst at zero shift (the encoder's priming skipped
// by the edit, the last frame's padding cut where the edit ends). The lossy codings in one and two
// channels: PCM has no priming (and its sample count comes from the track's duration in
// milliseconds), and our reader's order of more than two AAC channels is another matter.
TEST(SoundFormats, OurReaderOnTheTimelineGivesTheHostsSound) {
    for (const SyncCase& s : kSyncCases) {
        if (s.profile == 1 || s.channels > 2) continue;
        SCOPED_TRACE(SyncName(s));
        const std::size_t frames = SyncFrames(s);
        const Samples signal = BurstSignal(frames, s.channels);
        const std::string path = WrittenMovie("timeline_" + SyncName(s));
        WriteSyncMovie(s, signal, path);
        ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
        ASSERT_TRUE(file);
        VARIANT on;
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        for (const OLECHAR* param : {OLESTR("ApplyEditLists"), OLESTR("SoundOnly")}) {
            Bstr name(param);
            ASSERT_EQ(file->SetAdditionalParam(name.Get(), on), S_OK);
        }
        Bstr name = Bstr::FromUtf8(path);
        ASSERT_EQ(file->OpenFile(name.Get()), S_OK) << LastErrorText();
        EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioSamplesCount), LONG(frames));
        const Samples got = ReadAllAudio(file.Get(), 4096);
        EXPECT_EQ(got.size(), signal.size());
        for (LONG c = 0; c < s.channels; ++c)
            EXPECT_EQ(BurstLag(signal, got, s.channels, c), 0) << "channel " << c;
    }
}

struct RefusedCase {
    LONG profile;
    LONG rate;
    LONG channels;
    const char* why;
};

// What the codings cannot carry; each was once changed without a word (5.1 became stereo, 96 kHz
// MP3 became 48 kHz).
const RefusedCase kRefused[] = {
    {9, 48000, 9, "more channels than any coding carries"},
    {1, 48000, 9, "more channels than PCM is written with"},
    {4, 96000, 2, "MP3 has no 96 kHz"},
    {2, 44000, 2, "MP3 has no 44 kHz"},
    {4, 44100, 6, "MP3 carries one or two channels"},
    {6, 22050, 3, "MP3 carries one or two channels"},
    {9, 44000, 2, "AAC has no 44 kHz"},
    {7, 192000, 2, "AAC has no 192 kHz"},
    {11, 100, 1, "AAC has no 100 Hz"},
};

TEST(SoundFormats, CodingsRefuseWhatTheyCannotCarry) {
    for (const RefusedCase& r : kRefused) {
        SCOPED_TRACE(std::string(r.why) + ", profile " + std::to_string(r.profile));
        ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
        ASSERT_TRUE(file);
        ASSERT_EQ(file->SetQTAudioFormat(44100, 2, 9), S_OK);
        EXPECT_EQ(file->SetQTAudioFormat(r.rate, r.channels, r.profile), E_INVALIDARG);
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
        // The format chosen before stands.
        Bstr codec;
        ASSERT_EQ(file->get_audioCodecName(codec.Put()), S_OK);
        EXPECT_EQ(codec.ToUtf8(), "MPEG 2/4 (AAC)");
    }
    // The AMR profiles code 8000 Hz mono from whatever they are given.
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    for (LONG profile = 12; profile <= 15; ++profile)
        EXPECT_EQ(file->SetQTAudioFormat(44100, 2, profile), S_OK) << profile;
}

}  // namespace
}  // namespace zep::test
