// Audio reading through IQuickTimeFile against libavcodec's own decode (made by the ffmpeg
// command): every coding at the track's format and resampled to 22050 Hz mono, reads in pieces
// against one long read, the interleaving count, seeking, skipping and the end of the media.
#include <algorithm>

#include "platform/variant.h"
#include "reading_test_support.h"

namespace zep::test {
namespace {

struct AudioCase {
    const char* file;
    int channels;
    double minSnr;  // kExact: bit-exact at the track's format
};
void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << c.file;
}

// The same samples but for the rounding of floating-point decoders: Opus decodes in floating
// point, exactly as Debian's ffmpeg natively; the 32-bit Windows build of FFmpeg rounds some 16
// of 192000 values of the fixtures one step the other way (107 dB).
constexpr double kRounding = 100;

const AudioCase kAudioCases[] = {
    {"h263_s16le.mov", 2, kExact},
    {"svq1_s16be.mov", 2, kExact},
    {"snd_alaw.mov", 2, kExact},
    {"snd_ulaw.mov", 2, kExact},
    {"snd_ima4.mov", 2, kExact},
    {"snd_s16be_mono.mov", 1, kExact},
    {"mp4v_aac.mov", 2, 40},
    {"snd_aac.mp4", 2, 40},
    {"snd_aac96k_mono.mp4", 1, 40},
    {"snd_aac_3ch.mp4", 3, 40},  // each channel where ffmpeg decodes it: the centre is not lost
    {"snd_aac_51.mp4", 6, 40},
    {"snd_mp3.mov", 2, 40},
    {"snd_imawav.mov", 2, kExact},  // IMA ADPCM in wave-format blocks under "ms" 0x0011
    {"snd_flac.mp4", 2, kExact},
    {"snd_ac3.mp4", 2, 60},
    {"snd_eac3.mp4", 2, 60},
    // One packet at a time from the size table; Opus without its pre-skip, ending with the stream.
    {"snd_alac.mov", 2, kExact},
    {"snd_alac24_mono.mp4", 1, kExact},
    {"snd_opus.mp4", 2, kRounding},
    {"snd_opus_mono.mov", 1, kRounding},
};

// The best signal-to-noise ratio of ours against reference over shifts of up to maxShift frames
// (lossy codings: ffmpeg leaves out the encoder's delay that the edit list or the coding announces;
// we deliver every decoded sample), measured over the overlap.
double AlignedSnr(const Samples& reference, const Samples& ours, int channels, int maxShift,
                  int* bestShift = nullptr) {
    double best = -1000;
    for (int shift = 0; shift <= maxShift; ++shift) {
        const std::size_t offset = std::size_t(shift) * channels;
        if (offset >= ours.size()) break;
        const std::size_t count = std::min(reference.size(), ours.size() - offset);
        if (count < reference.size() / 2) break;
        const double snr = Snr(reference.data(), ours.data() + offset, count);
        if (snr > best) {
            best = snr;
            if (bestShift) *bestShift = shift;
        }
    }
    return best;
}

void ExpectSound(const Samples& reference, const Samples& ours, int channels, double minSnr,
                 const std::string& what) {
    ASSERT_FALSE(reference.empty()) << "missing reference for " << what;
    if (minSnr == kExact) {
        ASSERT_EQ(ours.size(), reference.size()) << what;
        EXPECT_TRUE(ours == reference) << what << " differs from libavcodec's decode";
        return;
    }
    if (minSnr == kRounding) {
        ASSERT_EQ(ours.size(), reference.size()) << what;
        EXPECT_GE(Snr(reference.data(), ours.data(), ours.size()), kRounding) << what;
        return;
    }
    // Within one coded frame of the reference's length (AAC and MP3 frames are at most 1152
    // samples; ffmpeg trims delay and padding).
    const long long difference =
        static_cast<long long>(ours.size()) - static_cast<long long>(reference.size());
    EXPECT_LE(std::llabs(difference), 2LL * 2112 * channels)
        << what << ": " << ours.size() << " values, reference " << reference.size();
    EXPECT_GE(AlignedSnr(reference, ours, channels, 2112), minSnr) << what;
}

class AudioReading : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioReading, MatchesLibavcodecAtTheTrackFormat) {
    const AudioCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioChannels), c.channels);
    const Samples ours = ReadAllAudio(file.Get(), 4096);
    ExpectSound(ReadSamples(ReadingFixture(BaseName(c.file) + ".s16")), ours, c.channels, c.minSnr,
                c.file);
    // At the end of the media only empty arrays come.
    SafeArrayPtr more;
    ASSERT_EQ(file->ReadAudio(1000, more.Put()), S_OK);
    ASSERT_TRUE(more);
    EXPECT_EQ(SafeArrayElementCount(more.Get()), 0u);
}

TEST_P(AudioReading, MatchesLibavcodecResampledTo22050Mono) {
    const AudioCase& c = GetParam();
    auto file = OpenMovie(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->SetAudioArrayFormat(22050, 1), S_OK);
    const Samples ours = ReadAllAudio(file.Get(), 4096);
    const Samples reference = ReadSamples(ReadingFixture(BaseName(c.file) + ".22050m.s16"));
    ASSERT_FALSE(reference.empty());
    // Two resamplers of their own: the same sound, not the same values.
    EXPECT_LE(
        std::llabs(static_cast<long long>(ours.size()) - static_cast<long long>(reference.size())),
        2 * 1200LL);
    EXPECT_GE(AlignedSnr(reference, ours, 1, 1200), 20.0);
}

TEST_P(AudioReading, PiecesGiveTheSameSamplesAsOneLongRead) {
    const AudioCase& c = GetParam();
    Samples whole;
    {
        auto file = OpenMovie(ReadingFixture(c.file));
        ASSERT_TRUE(file);
        SafeArrayPtr array;
        ASSERT_EQ(file->ReadAudio(100000000, array.Put()), S_OK);
        SafeArrayData data(array.Get());
        whole.assign(data.As<std::int16_t>(),
                     data.As<std::int16_t>() + SafeArrayElementCount(array.Get()));
    }
    ASSERT_GT(whole.size(), 40000u);
    for (LONG piece : {1, 500, 1000, 4096}) {
        auto file = OpenMovie(ReadingFixture(c.file));
        ASSERT_TRUE(file);
        // Every array but the last holds exactly piece frames of the track's channels.
        Samples gathered;
        for (;;) {
            SafeArrayPtr array;
            ASSERT_EQ(file->ReadAudio(piece, array.Put()), S_OK);
            const auto count = static_cast<std::size_t>(SafeArrayElementCount(array.Get()));
            if (count == 0) break;
            SafeArrayData data(array.Get());
            gathered.insert(gathered.end(), data.As<std::int16_t>(),
                            data.As<std::int16_t>() + count);
            if (count != std::size_t(piece) * c.channels) {
                EXPECT_EQ(gathered.size(), whole.size())
                    << "a short array before the end, pieces of " << piece;
                break;
            }
        }
        EXPECT_TRUE(gathered == whole) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, AudioReading, testing::ValuesIn(kAudioCases));

// Movies of sound alone, opened with "SoundOnly": no video properties, no pictures, and the sound
// is libavcodec's, for every coding we decode, Opus also in a fragmented movie. After SeekToSample
// the sound from there is that of the read from the start: exactly from the sample the cursor
// landed on where packets stand alone; lossy codings past their first packets, aligned (Opus
// positions count the pre-skip, which the read from the start leaves out).
const AudioCase kSoundOnlyCases[] = {
    {"only_s16le.mov", 2, kExact},   {"only_aac.mp4", 2, 40},
    {"only_mp3.mov", 2, 40},         {"only_ac3.mp4", 2, 60},
    {"only_flac.mp4", 2, kExact},    {"only_alac.mov", 2, kExact},
    {"only_opus.mp4", 2, kRounding}, {"only_opus_frag.mp4", 2, kRounding},
};

ComPtr<IQuickTimeFile> OpenSoundOnly(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    if (!file) return file;
    Variant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    Bstr param(OLESTR("SoundOnly"));
    EXPECT_EQ(file->SetAdditionalParam(param.Get(), on), S_OK);
    Bstr name = Bstr::FromUtf8(path);
    const HRESULT hr = file->OpenFile(name.Get());
    EXPECT_EQ(hr, S_OK) << path;
    if (FAILED(hr)) file.Reset();
    return file;
}

class SoundOnlyReading : public testing::TestWithParam<AudioCase> {};

TEST_P(SoundOnlyReading, OpensWithoutPicturesAndReadsLibavcodecsSound) {
    const AudioCase& c = GetParam();
    auto file = OpenSoundOnly(ReadingFixture(c.file));
    ASSERT_TRUE(file);
    VARIANT_BOOL has = -2;
    ASSERT_EQ(file->get_hasVideo(&has), S_OK);
    EXPECT_EQ(has, 0);
    ASSERT_EQ(file->get_hasAudio(&has), S_OK);
    EXPECT_NE(has, 0);
    for (auto get : {&IQuickTimeFile::get_videoWidth, &IQuickTimeFile::get_videoHeight,
                     &IQuickTimeFile::get_videoFramesCount, &IQuickTimeFile::get_videoDuration,
                     &IQuickTimeFile::get_videoBitrate, &IQuickTimeFile::get_videoCurrentFrame})
        EXPECT_EQ(Property(file.Get(), get), 0);
    double rate = -1;
    ASSERT_EQ(file->get_videoFrameRate(&rate), S_OK);
    EXPECT_EQ(rate, 0.0);
    Bstr codec;
    ASSERT_EQ(file->get_videoCodecName(codec.Put()), S_OK);
    EXPECT_EQ(SysStringLen(codec.Get()), 0u);
    SafeArrayPtr picture;
    ASSERT_EQ(file->ReadVideo(picture.Put()), S_OK);
    EXPECT_EQ(SafeArrayElementCount(picture.Get()), 0u);
    EXPECT_EQ(file->SkipVideo(5), S_OK);
    EXPECT_EQ(static_cast<unsigned>(file->SeekToFrame(0)), 0x8004030Au);

    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioChannels), c.channels);
    const Samples whole = ReadAllAudio(file.Get(), 4096);
    ExpectSound(ReadSamples(ReadingFixture(BaseName(c.file) + ".s16")), whole, c.channels, c.minSnr,
                c.file);

    ASSERT_EQ(file->SeekToSample(50000), S_OK);
    const LONG at = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
    EXPECT_LE(at, 50000);
    EXPECT_GT(at, 50000 - 4096);
    const Samples ours = ReadAllAudio(file.Get(), 4096);
    const std::size_t start = std::size_t(at) * c.channels;
    ASSERT_GT(whole.size(), start + 2 * 8192);
    ASSERT_GE(ours.size(), std::size_t(2 * 8192));
    if (c.minSnr == kExact) {
        const std::size_t count = std::min(ours.size(), whole.size() - start);
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + count, whole.begin() + start))
            << c.file << " after SeekToSample(50000), at " << at;
        return;
    }
    const Samples later(ours.begin() + 2 * 4096, ours.begin() + 2 * 8192);
    double best = -1000;
    for (long shift = -1024; shift <= 0; ++shift) {
        const long from = (at + 4096 + shift) * 2;
        if (from >= 0 && from + long(later.size()) <= long(whole.size()))
            best = std::max(best, Snr(whole.data() + from, later.data(), later.size()));
    }
    EXPECT_GE(best, 30.0) << c.file << " after SeekToSample(50000), at " << at;
}

INSTANTIATE_TEST_SUITE_P(Codings, SoundOnlyReading, testing::ValuesIn(kSoundOnlyCases));

// With a video track "SoundOnly" changes nothing; without it a movie of sound alone stays
// unopened.
TEST(SoundOnly, MoviesWithPicturesOpenAsWithoutIt) {
    auto file = OpenSoundOnly(ReadingFixture("snd_aac.mp4"));
    ASSERT_TRUE(file);
    VARIANT_BOOL has = 0;
    ASSERT_EQ(file->get_hasVideo(&has), S_OK);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), 64);
    Bytes picture;
    EXPECT_TRUE(ReadFrame(file.Get(), 64, 48, picture));

    auto plain = NewQuickTimeFile();
    ASSERT_TRUE(plain);
    Bstr name = Bstr::FromUtf8(ReadingFixture("only_aac.mp4"));
    EXPECT_EQ(static_cast<unsigned>(plain->OpenFile(name.Get())), 0x80040305u);
    ASSERT_EQ(plain->get_hasAudio(&has), S_OK);
    EXPECT_EQ(has, 0);
}

// With SetAudioArrayFormat naming other channels, ReadAudio(n) counts n sample frames of the host's
// channels: every array but the last holds n x host channels values, and the whole is what ffmpeg
// mixes at the track's rate (the same libswresample matrix: equal but for rounding).
TEST(AudioReadingAtHostChannels, ReadsCountFramesOfTheHostChannels) {
    struct Case {
        const char* file;
        LONG rate;
        LONG trackChannels;
        LONG hostChannels;
        const char* reference;
    };
    for (Case c : {Case{"snd_s16be_mono.mov", 22050, 1, 2, "snd_s16be_mono.2ch.s16"},
                   Case{"h263_s16le.mov", 44100, 2, 1, "h263_s16le.1ch.s16"},
                   Case{"snd_s16le_51.mov", 48000, 6, 2, "snd_s16le_51.2ch.s16"}}) {
        const Samples reference = ReadSamples(ReadingFixture(c.reference));
        ASSERT_FALSE(reference.empty()) << c.reference;
        for (LONG piece : {1000, 4410}) {
            auto file = OpenMovie(ReadingFixture(c.file));
            ASSERT_TRUE(file) << c.file;
            ASSERT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioChannels), c.trackChannels);
            ASSERT_EQ(file->SetAudioArrayFormat(c.rate, c.hostChannels), S_OK) << c.file;
            Samples ours;
            for (int guard = 0; guard < 100000; ++guard) {
                SafeArrayPtr array;
                ASSERT_EQ(file->ReadAudio(piece, array.Put()), S_OK);
                const auto count = static_cast<std::size_t>(SafeArrayElementCount(array.Get()));
                if (count == 0) break;
                SafeArrayData data(array.Get());
                ours.insert(ours.end(), data.As<std::int16_t>(), data.As<std::int16_t>() + count);
                if (count != std::size_t(piece) * c.hostChannels) {
                    EXPECT_LT(count, std::size_t(piece) * c.hostChannels) << c.file;
                    EXPECT_EQ(ours.size(), reference.size())
                        << c.file << ": a short array before the end, pieces of " << piece;
                    break;
                }
            }
            ASSERT_EQ(ours.size(), reference.size()) << c.file << ", pieces of " << piece;
            EXPECT_GE(Snr(reference.data(), ours.data(), ours.size()), 60.0) << c.file;
        }
    }
}

// With InterleavingRate 1 a read takes the sound up to the end of the video frame at the cursor: on
// a 25 fps movie with 44100 Hz sound, 1764 frames a picture.
TEST(AudioInterleaving, FollowsTheVideoCursor) {
    struct Case {
        const char* file;
        LONG firstCount;  // "mp4v": opening moved the video cursor to frame 1
    };
    for (Case c : {Case{"mjpeg_s16le.mov", 1764}, Case{"mp4v_aac.mov", 3528}}) {
        auto file = OpenMovie(ReadingFixture(c.file));
        ASSERT_TRUE(file);
        ASSERT_EQ(file->put_InterleavingRate(1), S_OK);
        SafeArrayPtr array;
        ASSERT_EQ(file->ReadAudio(0, array.Put()), S_OK);
        EXPECT_EQ(SafeArrayElementCount(array.Get()), std::size_t(c.firstCount) * 2) << c.file;
        // One picture further on, one picture's worth of sound follows, though the first read
        // decoded more than it handed out.
        Bytes picture;
        ASSERT_TRUE(ReadFrame(file.Get(), Property(file.Get(), &IQuickTimeFile::get_videoWidth),
                              Property(file.Get(), &IQuickTimeFile::get_videoHeight), picture));
        ASSERT_EQ(file->ReadAudio(0, array.Put()), S_OK);
        EXPECT_EQ(SafeArrayElementCount(array.Get()), 1764u * 2) << c.file;
        // Over many pictures, the sound handed out always reaches the end of the current picture.
        std::size_t delivered = std::size_t(c.firstCount) + 1764;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(ReadFrame(file.Get(), Property(file.Get(), &IQuickTimeFile::get_videoWidth),
                                  Property(file.Get(), &IQuickTimeFile::get_videoHeight), picture));
            ASSERT_EQ(file->ReadAudio(0, array.Put()), S_OK);
            delivered += static_cast<std::size_t>(SafeArrayElementCount(array.Get()) / 2);
            EXPECT_EQ(delivered, std::size_t(CurrentFrame(file.Get()) + 1) * 1764)
                << c.file << " picture " << i;
        }
    }
}

TEST(AudioSeeking, SeekToSampleSkipAndClosedObject) {
    const Samples reference = ReadSamples(ReadingFixture("mjpeg_s16le.s16"));
    ASSERT_FALSE(reference.empty());
    auto file = OpenMovie(ReadingFixture("mjpeg_s16le.mov"));
    ASSERT_TRUE(file);
    SafeArrayPtr array;
    ASSERT_EQ(file->ReadAudio(300, array.Put()), S_OK);  // leaves a carry-over behind
    // The sound is positioned again from the video frame the sample belongs to (frame 25 at 1000
    // ms).
    ASSERT_EQ(file->SeekToSample(44100), S_OK);
    EXPECT_EQ(CurrentFrame(file.Get()), 25);
    const LONG at = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
    EXPECT_EQ(at, 44100);
    ASSERT_EQ(file->ReadAudio(1000, array.Put()), S_OK);
    ASSERT_EQ(SafeArrayElementCount(array.Get()), 2000u);
    {
        SafeArrayData data(array.Get());
        EXPECT_TRUE(std::equal(data.As<std::int16_t>(), data.As<std::int16_t>() + 2000,
                               reference.begin() + 2 * at))
            << "the carry-over of the earlier read is gone";
    }
    // SkipAudio moves forward only.
    const LONG before = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
    EXPECT_EQ(file->SkipAudio(-100), S_OK);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample), before);
    EXPECT_EQ(file->SkipAudio(100), S_OK);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample), before + 100);
    // Negative lengths give nothing.
    ASSERT_EQ(file->ReadAudio(-5, array.Put()), S_OK);
    EXPECT_EQ(SafeArrayElementCount(array.Get()), 0u);

    ASSERT_EQ(file->CloseFile(), S_OK);
    EXPECT_EQ(static_cast<unsigned>(file->SeekToSample(0)), 0x8004030Au);
    ASSERT_EQ(file->ReadAudio(1000, array.Put()), S_OK);
    ASSERT_TRUE(array);
    EXPECT_EQ(SafeArrayElementCount(array.Get()), 0u);
}

// After SeekToSample in the middle of a chunk, coded sound (AAC: packets of its own sizes) decodes
// on from there: past the first packets, which lack the decoder's history, it is the reference's
// sound at that point.
TEST(AudioSeeking, CodedSoundDecodesOnAfterASeek) {
    const Samples reference = ReadSamples(ReadingFixture("snd_aac.s16"));
    ASSERT_FALSE(reference.empty());
    for (LONG target : {30000, 44100, 50000}) {
        auto file = OpenMovie(ReadingFixture("snd_aac.mp4"));
        ASSERT_TRUE(file);
        ASSERT_EQ(file->SeekToSample(target), S_OK);
        const LONG at = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
        const Samples ours = ReadAllAudio(file.Get(), 4096, 2 * 16384);
        ASSERT_GT(ours.size(), 2u * 12288) << target;
        // Our sound from 4096 frames on, against the reference near the same point (ffmpeg drops
        // the encoder delay at the start, so the two are offset by up to two packets).
        const Samples piece(ours.begin() + 2 * 4096, ours.begin() + 2 * 12288);
        double best = -1000;
        for (long shift = -2048; shift <= 2048; ++shift) {
            const long start = (at + 4096 + shift) * 2;
            if (start < 0 ||
                start + static_cast<long>(piece.size()) > static_cast<long>(reference.size()))
                continue;
            best = std::max(best, Snr(reference.data() + start, piece.data(), piece.size()));
        }
        EXPECT_GE(best, 30.0) << "after SeekToSample(" << target << ")";
    }
}

// ALAC and Opus after SeekToSample and Seek: the cursor lands on the start of the packet that
// holds the sample (which audioCurrentSample reports), and the sound from there is libavcodec's.
// ALAC packets stand alone, so the sound is exact from the first value on. Opus packets decode
// from the state the ones before left: the decoder, fresh after a seek, first decodes a pre-roll
// of 160 ms, which brings it close to the linear decode of the reference, whose sound lies the
// pre-skip earlier (the positions count the media's samples, the pre-skip included, as the reader
// does not apply the edit list that drops it).
TEST(AudioSeeking, PacketSoundLandsOnThePacketOfTheSample) {
    struct Case {
        const char* file;
        int channels;
        LONG packet;  // samples a packet
        LONG preSkip;
    };
    for (Case c : {Case{"snd_alac.mov", 2, 4096, 0}, Case{"snd_alac24_mono.mp4", 1, 4096, 0},
                   Case{"snd_opus.mp4", 2, 960, 312}, Case{"snd_opus_mono.mov", 1, 960, 120}}) {
        const Samples reference = ReadSamples(ReadingFixture(BaseName(c.file) + ".s16"));
        ASSERT_FALSE(reference.empty()) << c.file;
        for (LONG target : {0, 4095, 4096, 30000, 61000, -1}) {
            auto file = OpenMovie(ReadingFixture(c.file));
            ASSERT_TRUE(file);
            SafeArrayPtr array;
            ASSERT_EQ(file->ReadAudio(5000, array.Put()), S_OK);  // a decoder with history
            // -1: Seek by time to 1 s, the sound of video frame 25.
            ASSERT_EQ(target < 0 ? file->Seek(1000) : file->SeekToSample(target), S_OK);
            const LONG at = Property(file.Get(), &IQuickTimeFile::get_audioCurrentSample);
            EXPECT_EQ(at % c.packet, 0) << c.file << " " << target;
            const Samples ours = ReadAllAudio(file.Get(), 4096, 2 * 8192);
            const std::string what = std::string(c.file) + " at " + std::to_string(at);
            ASSERT_GE(ours.size(), std::size_t(4096 * c.channels)) << what;
            if (at == 0) {
                // The start of the media, pre-skip dropped: the reference from its first value.
                EXPECT_GE(Snr(reference.data(), ours.data(), std::size_t(4096 * c.channels)),
                          c.preSkip ? kRounding : kExact)
                    << what;
                continue;
            }
            const std::size_t start = std::size_t(at - c.preSkip) * c.channels;
            const std::size_t count = std::size_t(4096 * c.channels);
            ASSERT_LE(start + count, reference.size()) << what;
            const double snr = Snr(reference.data() + start, ours.data(), count);
            EXPECT_GE(snr, c.preSkip ? 40.0 : kExact) << what;
        }
    }
}

TEST(AudioErrors, UnknownCodingIsAudioFormatUnsupported) {
    auto file = OpenMovie(ReadingFixture("snd_unknown.mov"));
    ASSERT_TRUE(file);
    SafeArrayPtr array;
    EXPECT_EQ(static_cast<unsigned>(file->ReadAudio(1000, array.Put())), 0x80040306u);
    ASSERT_TRUE(array);
    EXPECT_EQ(SafeArrayElementCount(array.Get()), 0u);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    Bstr description;
    info->GetDescription(description.Put());
    EXPECT_EQ(description.ToUtf8(), "Audio format unsupported.");
}

}  // namespace
}  // namespace zep::test
