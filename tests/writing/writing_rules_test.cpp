// The rules of writing a host meets: formats only while closed, one track without sound, the
// frame-rate conversion, resizing, the refused arrays, the profile without a compressor, and a
// movie kept when the object is released without CloseFile.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/frame_buffer.h"
#include "writing_support.h"

namespace zep::test {
namespace {

// The cast is needed because 0x80040305 does not fit a signed 32-bit HRESULT as a positive number.
// CreateFile, not SetQTVideoFormat, is where this code is expected.
constexpr HRESULT kVideoFormatUnsupported = static_cast<HRESULT>(0x80040305);

// Each test gets a fresh fixture, so the formats, flags and open movie of one test can't reach the
// next. The usual path is Create, which sets tracks and formats and then calls CreateFile,
// followed by WritePicture and WriteSound, CloseFile, and a second object from OpenMovie that
// reads path_ back. What is checked is therefore mostly what reached the disk, not what the writer
// remembers. Tests about the chosen formats surviving something call CreateFile themselves,
// because Create would set the formats again.
class WritingRules : public ::testing::Test {
  protected:
    void SetUp() override {
        pictures_ = SourcePictures();
        // A fatal failure here keeps the test body from running. The tests index pictures_ without
        // a bounds check, up to all 50 in the frame-rate test.
        ASSERT_EQ(pictures_.size(), std::size_t(kSourceFrames))
            << "sources are made by the writing_fixtures test";
        // SetUp makes the object once; the loops that need untouched settings for each case
        // replace it with a new one.
        file_ = NewQuickTimeFile();
        ASSERT_TRUE(file_);
    }
    // Sets the formats and creates the movie name in the output folder.
    HRESULT Create(const std::string& name, bool video, bool audio, LONG width = kSourceWidth,
                   LONG height = kSourceHeight, double rate = kSourceRate, LONG profile = 1) {
        // The path is stored before anything can fail, so a test can still look for the file after
        // a refused CreateFile.
        path_ = WrittenMovie(name);
        // A movie left by an earlier run would satisfy checks that a file exists, or break those
        // that it doesn't. The result is ignored because the file is often not there.
        std::remove(path_.c_str());
        // Both flags are set on each call, since several tests call Create repeatedly on one
        // object.
        file_->put_hasVideo(video ? VARIANT_TRUE : VARIANT_FALSE);
        file_->put_hasAudio(audio ? VARIANT_TRUE : VARIANT_FALSE);
        if (video) {
            // EXPECT rather than ASSERT, because the fatal macros return without a value and can't
            // be used in a function returning HRESULT.
            EXPECT_EQ(file_->SetQTVideoFormat(width, height, rate, profile), S_OK);
        }
        if (audio) {
            EXPECT_EQ(file_->SetQTAudioFormat(44100, 2, 1), S_OK);
        }
        Bstr text = Bstr::FromUtf8(path_);
        // The result is handed back unchecked so that tests of refusal can compare it.
        return file_->CreateFile(text.Get());
    }
    // Sets the Boolean additional parameter name.
    HRESULT SetFlag(const char* name, bool on) {
        Bstr text = Bstr::FromUtf8(name);
        VARIANT set;
        VariantInit(&set);
        set.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly instead of assigned.
        set.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        return file_->SetAdditionalParam(text.Get(), set);
    }
    // Counts through a new reading object, so the number comes from the finished file. A movie
    // that can't be opened gives -1, which equals no count a test expects.
    LONG Frames(const std::string& path) {
        ComPtr<IQuickTimeFile> movie = OpenMovie(path);
        return movie ? Property(movie.Get(), &IQuickTimeFile::get_videoFramesCount) : -1;
    }

    // Pictures of 160 x 120 with 4 bytes a pixel, bottom row first, which makes 76800 bytes each.
    std::vector<Bytes> pictures_;
    ComPtr<IQuickTimeFile> file_;
    // The movie named last; a later Create replaces it, so a test that needs the earlier path
    // copies it first.
    std::string path_;
};

TEST_F(WritingRules, FormatsAfterCreateFileChangeNothing) {
    ASSERT_EQ(Create("rules_formats_after_create.mov", true, true, 160, 120), S_OK);
    // The calls succeed though they have no effect on the open movie, so only reading it back can
    // show that they were ignored.
    EXPECT_EQ(file_->SetQTVideoFormat(320, 240, 10, 3), S_OK);
    EXPECT_EQ(file_->SetQTAudioFormat(8000, 1, 13), S_OK);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    const Samples sound = ReadSamples(WritingFixture("source.s16"));
    // Five pictures at 25 a second last 0.2 s, and 44100 x 2 channels x 0.2 gives 17640 samples,
    // counted over both channels.
    ASSERT_EQ(WriteSound(file_.Get(), sound.data(), 17640), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    ComPtr<IQuickTimeFile> movie = OpenMovie(path_);
    ASSERT_TRUE(movie);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoWidth), 160);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoFramesCount), 5);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_audioFrequency), 44100);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_audioChannels), 2);
}

TEST_F(WritingRules, SetQTVideoFormatRoundsTheSizeAndRefusesRatesThatCannotBe) {
    // The size is not refused but brought down, 322 to 320 and 242 to 240, and the properties tell
    // the rounded size before any movie exists.
    EXPECT_EQ(file_->SetQTVideoFormat(322, 242, 25, 3), S_OK);
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoWidth), 320);
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoHeight), 240);
    Bstr name;
    ASSERT_EQ(file_->get_videoCodecName(name.Put()), S_OK);
    EXPECT_EQ(name.ToUtf8(), "MPEG-4 Video");
    // NaN and infinity need cases of their own: neither is caught by a plain test for rate <= 0,
    // since NaN compares false with everything.
    for (double rate : {0.0, -25.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(file_->SetQTVideoFormat(320, 240, rate, 3), E_INVALIDARG) << rate;
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
    }
    // A width of 3 is refused instead of rounded, and the 320 from the first call must still be
    // there.
    EXPECT_EQ(file_->SetQTVideoFormat(3, 240, 25, 3), E_INVALIDARG);
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoWidth), 320) << "kept";
}

// A profile outside the tables used to write a video track coded 0 (or keep an unchecked rate for
// the sound) and report success; it is refused and the formats chosen before stand.
TEST_F(WritingRules, ProfilesOutsideTheTablesAreRefusedAndChangeNothing) {
    file_->put_hasVideo(VARIANT_TRUE);
    file_->put_hasAudio(VARIANT_TRUE);
    // These two calls set the state that the refused ones below must leave alone.
    ASSERT_EQ(file_->SetQTVideoFormat(160, 120, 25, 3), S_OK);
    ASSERT_EQ(file_->SetQTAudioFormat(44100, 2, 1), S_OK);
    // 0 and -1 lie below the table and 13 just above the last video profile, 12. The size and rate
    // passed along are valid but different, so a call that stored them before checking the profile
    // would show up in the movie's width.
    for (const LONG profile : {0, -1, 13, 42}) {
        EXPECT_EQ(file_->SetQTVideoFormat(320, 240, 10, profile), E_INVALIDARG) << profile;
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
    }
    // The sound table is longer: 13, refused for video, chooses AMR here, so the first number
    // tried above it is 16.
    for (const LONG profile : {0, -1, 16, 42}) {
        EXPECT_EQ(file_->SetQTAudioFormat(8000, 1, profile), E_INVALIDARG) << profile;
        EXPECT_EQ(LastErrorText(), "Invalid argument.");
    }
    Bstr name;
    ASSERT_EQ(file_->get_videoCodecName(name.Put()), S_OK);
    EXPECT_EQ(name.ToUtf8(), "MPEG-4 Video");
    ASSERT_EQ(file_->get_audioCodecName(name.Put()), S_OK);
    EXPECT_EQ(name.ToUtf8(), "PCM");

    // CreateFile is called directly, since the helper Create would set the formats anew and hide
    // any damage done by the refused calls.
    path_ = WrittenMovie("rules_profiles_outside.mov");
    std::remove(path_.c_str());
    Bstr text = Bstr::FromUtf8(path_);
    ASSERT_EQ(file_->CreateFile(text.Get()), S_OK);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    const Samples sound = ReadSamples(WritingFixture("source.s16"));
    ASSERT_EQ(WriteSound(file_.Get(), sound.data(), 17640), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    ComPtr<IQuickTimeFile> movie = OpenMovie(path_);
    ASSERT_TRUE(movie);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoWidth), 160);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoFramesCount), 5);
    ASSERT_EQ(movie->get_videoCodecName(name.Put()), S_OK);
    EXPECT_EQ(name.ToUtf8(), "MPEG-4 Video");
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_audioFrequency), 44100);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_audioChannels), 2);
}

TEST_F(WritingRules, VideoWithoutSoundIsOneTrack) {
    ASSERT_EQ(Create("rules_video_only.mov", true, false), S_OK);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    // Sound for a movie without a sound track is ignored.
    const std::int16_t silence[100] = {};
    EXPECT_EQ(WriteSound(file_.Get(), silence, 100), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    ComPtr<IQuickTimeFile> movie = OpenMovie(path_);
    ASSERT_TRUE(movie);
    // Starts as true so that a getter that wrote nothing would fail the check.
    VARIANT_BOOL audio = VARIANT_TRUE;
    movie->get_hasAudio(&audio);
    EXPECT_EQ(audio, VARIANT_FALSE);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoFramesCount), 10);
}

TEST_F(WritingRules, FrameRateConversion) {
    struct Case {
        const char* name;
        double trackRate;
        double hostRate;  // 0: SetVideoArrayFormat not called
        int pictures;
        LONG frames;
    };
    // Frames are pictures / hostRate x trackRate: 50 / 25 x 12.5 = 25, 10 / 25 x 50 = 20, and 25 /
    // 25 x 30 = 30. With no host rate each picture becomes one frame, so 20 stay 20 even at 12.5
    // fps.
    const Case cases[] = {
        {"rules_50_at_25_into_12.5.mov", 12.5, 25, 50, 25},
        {"rules_host_rate_0.mov", 12.5, 0, 20, 20},
        {"rules_25_into_50.mov", 50, 25, 10, 20},
        {"rules_25_into_30.mov", 30, 25, 25, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so the host rate set in the first can't linger in the
        // second, which tests that none was given.
        file_ = NewQuickTimeFile();
        ASSERT_EQ(Create(c.name, true, false, 160, 120, c.trackRate), S_OK);
        if (c.hostRate > 0) {
            ASSERT_EQ(file_->SetVideoArrayFormat(160, 120, c.hostRate), S_OK);
        }
        for (int i = 0; i < c.pictures; ++i)
            ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
        ASSERT_EQ(file_->CloseFile(), S_OK);
        EXPECT_EQ(Frames(path_), c.frames);
    }
    // Below the track's rate each frame shows the picture whose time covers it: frame n of the
    // 12.5 fps track is host picture 2n (TIFF keeps the pictures exactly).
    ComPtr<IQuickTimeFile> movie = OpenMovie(WrittenMovie("rules_50_at_25_into_12.5.mov"));
    ASSERT_TRUE(movie);
    Bytes picture;
    // Frames 0, 1 and 2 must be pictures 0, 2 and 4. ReadFrame is called without seeking, so the
    // frames come in order.
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(ReadFrame(movie.Get(), 160, 120, picture));
        EXPECT_EQ(picture, pictures_[2 * n]) << "frame " << n;
    }
    // Above it a picture is repeated for the frames it covers, the earlier picture first.
    movie = OpenMovie(WrittenMovie("rules_25_into_50.mov"));
    ASSERT_TRUE(movie);
    // Frames 0 to 3 must be pictures 0, 0, 1 and 1.
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(ReadFrame(movie.Get(), 160, 120, picture));
        EXPECT_EQ(picture, pictures_[n / 2]) << "frame " << n;
    }
}

TEST_F(WritingRules, PicturesOfAnotherSizeAreResizedToTheTrack) {
    for (LONG mode : {0, 1}) {
        file_ = NewQuickTimeFile();
        ASSERT_EQ(Create(mode ? "rules_resized_1.mov" : "rules_resized_0.mov", true, false, 96, 72),
                  S_OK);
        // Set after CreateFile but before the first picture, so the mode is in place when that
        // picture is resized.
        ASSERT_EQ(file_->put_ResizingMode(mode), S_OK);
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[3], 160, 120), S_OK);
        ASSERT_EQ(file_->CloseFile(), S_OK);

        media::FrameBuffer source;
        Bytes from = pictures_[3];
        // The buffer works on the vector's own memory, so from has to outlive the resizing; the
        // last argument is bits a pixel.
        source.Attach(from.data(), 160, 120, 32);
        Bytes expected(96 * 72 * 4);
        media::FrameBuffer target;
        // Resizing into target fills expected directly, which is why expected is what gets
        // compared below.
        target.Attach(expected.data(), 96, 72, 32);
        // The reference comes from the same FrameBuffer class, so this checks which method each
        // mode selects and that the whole picture is scaled to the whole frame. It doesn't check
        // the scaling arithmetic itself.
        if (mode == 1)
            target.ResizeBilinear(0, 0, 96, 72, source, 0, 0, 160, 120);
        else
            target.ResizeNearest(0, 0, 96, 72, source, 0, 0, 160, 120);
        ComPtr<IQuickTimeFile> movie = OpenMovie(path_);
        ASSERT_TRUE(movie);
        Bytes picture;
        ASSERT_TRUE(ReadFrame(movie.Get(), 96, 72, picture));
        // The count is in pixels, not bytes. An exact match is possible because Create's default
        // profile 1 is TIFF, which is lossless.
        EXPECT_EQ(Psnr(picture.data(), expected.data(), 96 * 72), kExact) << "mode " << mode;
    }
}

TEST_F(WritingRules, ArraysThatAreNotPicturesAreRefused) {
    ASSERT_EQ(Create("rules_refused_arrays.mov", true, true), S_OK);
    struct Case {
        const char* what;
        // Each bound is an element count and then a lower bound. The order of dimensions is bytes
        // of a pixel, columns, rows.
        std::vector<SAFEARRAYBOUND> bounds;
        VARTYPE type;
    };
    // An accepted array would be {4, 0}, {160, 0}, {120, 0} of VT_UI1, and each case departs from
    // it in one respect. The two-dimensional one holds the same 76800 bytes as a good picture, so
    // checking the total size alone would let it pass.
    const Case cases[] = {
        {"two dimensions", {{4, 0}, {160 * 120, 0}}, VT_UI1},
        {"three bytes a pixel", {{3, 0}, {160, 0}, {120, 0}}, VT_UI1},
        {"16-bit elements", {{4, 0}, {160, 0}, {120, 0}}, VT_I2},
        {"lower bounds of 1", {{4, 0}, {160, 1}, {120, 1}}, VT_UI1},
    };
    for (const Case& c : cases) {
        // SafeArrayCreate takes a non-const pointer but only reads the bounds, so casting const
        // away changes nothing in the table.
        SafeArrayPtr array(SafeArrayCreate(c.type, static_cast<UINT>(c.bounds.size()),
                                           const_cast<SAFEARRAYBOUND*>(c.bounds.data())));
        ASSERT_TRUE(array) << c.what;
        // WriteVideo wants the address of the array pointer, while WriteVideoFast takes the array
        // pointer itself under the type BYTE*, hence the cast below.
        SAFEARRAY* raw = array.Get();
        EXPECT_EQ(file_->WriteVideo(&raw), E_INVALIDARG) << c.what;
        EXPECT_EQ(LastErrorText(), "Invalid argument.") << c.what;
        EXPECT_EQ(file_->WriteVideoFast(reinterpret_cast<BYTE*>(raw)), E_INVALIDARG) << c.what;
    }
    EXPECT_EQ(file_->WriteVideo(nullptr), E_INVALIDARG);
    EXPECT_EQ(file_->WriteVideoFast(nullptr), E_INVALIDARG);
    // Sound has to come as 16-bit elements, the VT_I2 that SampleArrayOf makes; this is a valid
    // array of the wrong type.
    SafeArrayPtr bytes(SafeArrayCreateVector(VT_UI1, 0, 100));
    SAFEARRAY* raw = bytes.Get();
    EXPECT_EQ(file_->WriteAudio(&raw), E_INVALIDARG) << "sound as bytes";
    EXPECT_EQ(file_->WriteAudio(nullptr), E_INVALIDARG);
    // Nothing was written; the next good picture is.
    ASSERT_EQ(WritePicture(file_.Get(), pictures_[0], 160, 120), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    EXPECT_EQ(Frames(path_), 1);
}

TEST_F(WritingRules, SorensonVideo3HasNoCompressorAndLeavesNoFile) {
    // The last argument is the profile, 7. Create expects SetQTVideoFormat to accept it, so the
    // refusal must come from CreateFile.
    const HRESULT hr = Create("rules_svq3.mov", true, false, 160, 120, 25, 7);
    EXPECT_EQ(hr, kVideoFormatUnsupported);
    EXPECT_EQ(LastErrorText(), "Video format unsupported.");
    // Create removed any older file of this name, so one found here would have been left by the
    // refused call.
    EXPECT_FALSE(std::ifstream(path_).good());
}

TEST_F(WritingRules, AmrProfilesStore8000HzMono) {
    file_->put_hasVideo(VARIANT_FALSE);
    file_->put_hasAudio(VARIANT_TRUE);
    path_ = WrittenMovie("rules_amr_forced.mov");
    // Video is needed to open a movie again; a short video track goes with the sound.
    file_->put_hasVideo(VARIANT_TRUE);
    ASSERT_EQ(file_->SetQTVideoFormat(160, 120, 25, 1), S_OK);
    // Asks for 44100 Hz stereo on purpose; the movie must come out as 8000 Hz mono all the same.
    ASSERT_EQ(file_->SetQTAudioFormat(44100, 2, 13), S_OK);
    Bstr name;
    ASSERT_EQ(file_->get_audioCodecName(name.Put()), S_OK);
    EXPECT_EQ(name.ToUtf8(), "AMR ACELP Narrowband");
    Bstr text = Bstr::FromUtf8(path_);
    ASSERT_EQ(file_->CreateFile(text.Get()), S_OK);
    // The samples are already 8000 Hz mono, so they match the format that is stored, not the one
    // asked for.
    const Samples sound = ReadSamples(WritingFixture("source_8000m.s16"));
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
        // One picture lasts 1/25 s, which is 8000 / 25 = 320 samples.
        ASSERT_EQ(WriteSound(file_.Get(), sound.data() + 320 * i, 320), S_OK);
    }
    ASSERT_EQ(file_->CloseFile(), S_OK);
    ComPtr<IQuickTimeFile> movie = OpenMovie(path_);
    ASSERT_TRUE(movie);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_audioFrequency), 8000);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_audioChannels), 1);
    // 25 pictures' worth of sound is 1000 ms. The margin of 40 ms is two AMR frames of 160
    // samples, as the coding stores whole frames.
    EXPECT_NEAR(Property(movie.Get(), &IQuickTimeFile::get_audioDuration), 1000, 40);
}

TEST_F(WritingRules, ReleasingAWritingObjectKeepsItsMovie) {
    ASSERT_EQ(Create("rules_released.mov", true, true), S_OK);
    const Samples sound = ReadSamples(WritingFixture("source.s16"));
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
        // One picture's worth of stereo sound: 44100 / 25 x 2 = 3528 samples.
        ASSERT_EQ(WriteSound(file_.Get(), sound.data() + 3528 * i, 3528), S_OK);
    }
    // Drops the reference without CloseFile. The 12 frames can be read afterwards only if the
    // release finished the movie.
    file_.Reset();
    EXPECT_EQ(Frames(path_), 12);
}

// Tells whether the file can be opened for reading, so one that exists but is unreadable counts as
// absent.
bool FileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The journal beside a movie being written (on unless "WriteJournal" is False), gone once
// CloseFile has written the header.
TEST_F(WritingRules, JournalWhileWritingUnlessTurnedOff) {
    Bstr name = Bstr::FromUtf8("WriteJournal");
    VARIANT value;
    VariantInit(&value);
    // Read before anything sets it, to check the default.
    ASSERT_EQ(file_->GetAdditionalParam(name.Get(), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal on" : "journal off");
        // Set before CreateFile in both passes, because the same object is used and would
        // otherwise keep the value of the pass before.
        ASSERT_EQ(SetFlag("WriteJournal", journal), S_OK);
        ASSERT_EQ(Create(journal ? "rules_journal.mov" : "rules_no_journal.mov", true, false),
                  S_OK);
        const std::string journalPath = path_ + ".journal";
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
        // This has to be checked between the pictures and CloseFile, as afterwards the journal is
        // gone in both passes.
        EXPECT_EQ(FileExists(journalPath), journal);
        ASSERT_EQ(file_->CloseFile(), S_OK);
        EXPECT_FALSE(FileExists(journalPath));
        EXPECT_EQ(Frames(path_), 3);
    }
}

// The types of a file's top-level atoms, walked by their 32-bit sizes.
std::vector<std::string> TopLevelAtoms(const std::string& path) {
    std::vector<std::string> types;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A missing file gives an empty list, which then fails the comparison with the expected atoms.
    if (!f) return types;
    for (long at = 0;;) {
        unsigned char head[8];
        // Seeking to or past the end succeeds, so it is the short read that normally ends the
        // walk.
        if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8) break;
        // The size is big-endian and counts the 8 bytes of the head too: 00 00 00 14 means 20, and
        // the next atom starts 20 bytes on. Each byte is widened to long before it is shifted.
        const long size =
            (long{head[0]} << 24) | (long{head[1]} << 16) | (long{head[2]} << 8) | head[3];
        // The four type characters have no terminating zero, so the length is given.
        types.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
        // Sizes 0 (up to the end of the file) and 1 (a 64-bit size follows) are special in this
        // format. The walk records the type and stops there; going on with 0 would read the same
        // head forever.
        if (size < 8) break;
        at += size;
    }
    std::fclose(f);
    return types;
}

// "FastStart" (False unless set; only a Boolean) puts the header before the media when CloseFile
// finishes the movie; the movie holds the same frames either way.
TEST_F(WritingRules, FastStartPutsTheHeaderFirst) {
    Bstr name = Bstr::FromUtf8("FastStart");
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(file_->GetAdditionalParam(name.Get(), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_FALSE);
    Bstr perhaps = Bstr::FromUtf8("perhaps");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The VARIANT borrows the string that perhaps owns, so it must not be cleared as well, or the
    // string would be freed twice.
    text.bstrVal = perhaps.Get();
    EXPECT_TRUE(FAILED(file_->SetAdditionalParam(name.Get(), text)));
    EXPECT_EQ(LastErrorText(), "Invalid argument.");
    // On first and then off, on one object, which also shows that the flag can be taken back.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "header first" : "header last");
        ASSERT_EQ(SetFlag("FastStart", first), S_OK);
        // The movie has a sound track but gets no sound, and must still read back with its 5
        // frames.
        ASSERT_EQ(Create(first ? "rules_fast_start.mp4" : "rules_header_last.mp4", true, true),
                  S_OK);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
        ASSERT_EQ(file_->CloseFile(), S_OK);
        EXPECT_EQ(TopLevelAtoms(path_),
                  first ? (std::vector<std::string>{"ftyp", "moov", "free", "wide", "mdat"})
                        : (std::vector<std::string>{"ftyp", "wide", "mdat", "moov"}));
        EXPECT_EQ(Frames(path_), 5);
    }
}

TEST_F(WritingRules, OpenFileWhileWritingFinishesTheWrittenMovie) {
    ASSERT_EQ(Create("rules_open_while_writing.mov", true, false), S_OK);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    const std::string written = path_;
    Bstr name = Bstr::FromUtf8(written);
    // The same object goes from writing to reading with no CloseFile between. The file can be
    // opened only once its header is written, so OpenFile has to finish the movie first.
    ASSERT_EQ(file_->OpenFile(name.Get()), S_OK);
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoFramesCount), 4);
}

// A movie is never written over a movie being read (by any of its names) or being written: the
// refused CreateFile says "File access error." and changes nothing; the first writer finishes as
// if nothing had happened.
TEST_F(WritingRules, AFileBeingReadOrWrittenIsNotWrittenOver) {
    constexpr HRESULT kFileAccess = static_cast<HRESULT>(0x80040303);
    ASSERT_EQ(Create("rules_held.mov", true, false), S_OK);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    const std::string source = path_;
    // The whole file is kept so that even a refused CreateFile that altered a few bytes would be
    // noticed.
    const Bytes before = ReadBytes(source);
    // Must stay open through the whole loop, since it is what holds the file against the writers.
    ComPtr<IQuickTimeFile> reader = OpenMovie(source);
    ASSERT_TRUE(reader);

    const std::string hard = WrittenMovie("rules_held_hard.mov");
    const std::string symbolic = WrittenMovie("rules_held_symbolic.mov");
    // Links left by an earlier run have to go first, because creating a link fails when the name
    // is taken.
    std::filesystem::remove(hard);
    std::filesystem::remove(symbolic);
    // This overload throws on failure, so the hard link is required; the symbolic one below
    // reports through an error code and is left out where it can't be made.
    std::filesystem::create_hard_link(source, hard);
    std::vector<std::string> names = {source, hard};
    std::error_code linked;
    // The target is made absolute because a relative one would be resolved from the link's folder,
    // not from the working folder.
    std::filesystem::create_symlink(std::filesystem::absolute(source), symbolic, linked);
    if (!linked) names.push_back(symbolic);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ComPtr<IQuickTimeFile> writer = NewQuickTimeFile();
        writer->put_hasAudio(VARIANT_FALSE);
        ASSERT_EQ(writer->SetQTVideoFormat(160, 120, 25, 1), S_OK);
        Bstr text = Bstr::FromUtf8(name);
        EXPECT_EQ(writer->CreateFile(text.Get()), kFileAccess);
        EXPECT_EQ(LastErrorText(), "File access error.");
        // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two whole
        // movies.
        EXPECT_TRUE(ReadBytes(source) == before) << "the movie being read was changed";
        EXPECT_FALSE(std::filesystem::exists(name + ".journal"));
    }
    // The reader that was open all along still answers after the refusals.
    EXPECT_EQ(Property(reader.Get(), &IQuickTimeFile::get_videoFramesCount), 5);
    reader.Reset();

    // Two writers of one file: the second is refused, the first finishes cleanly.
    ASSERT_EQ(Create("rules_two_writers.mov", true, false), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    ComPtr<IQuickTimeFile> second = NewQuickTimeFile();
    second->put_hasAudio(VARIANT_FALSE);
    ASSERT_EQ(second->SetQTVideoFormat(160, 120, 25, 1), S_OK);
    Bstr text = Bstr::FromUtf8(path_);
    EXPECT_EQ(second->CreateFile(text.Get()), kFileAccess);
    EXPECT_EQ(LastErrorText(), "File access error.");
    // The first writer goes on after the refusal: 3 pictures before and 3 now make the 6 frames
    // counted below.
    for (int i = 3; i < 6; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    EXPECT_EQ(Frames(path_), 6);
    // Once the first has finished, the file may be written again.
    EXPECT_EQ(second->CreateFile(text.Get()), S_OK);
    EXPECT_EQ(second->CloseFile(), S_OK);
    for (const std::string& name : {hard, symbolic})
        std::filesystem::remove(name);
}

// The chosen writing format belongs to the object until CreateFile hands it to the movie: reading
// a movie whose video goes through the QuickTime services in between (H.263, 176 x 144) changes
// neither what the properties tell while closed nor what is written.
TEST_F(WritingRules, ReadingAMovieInBetweenLeavesTheChosenFormat) {
    ASSERT_EQ(file_->SetQTVideoFormat(160, 120, 25, 1), S_OK);
    Bstr read = Bstr::FromUtf8(ReadingFixture("h263_s16le.mov"));
    ASSERT_EQ(file_->OpenFile(read.Get()), S_OK);
    // While a movie is open the property tells that movie's width; after CloseFile it goes back to
    // the chosen 160.
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoWidth), 176);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoWidth), 160);
    EXPECT_EQ(Property(file_.Get(), &IQuickTimeFile::get_videoHeight), 120);

    path_ = WrittenMovie("rules_format_after_reading.mov");
    std::remove(path_.c_str());
    // Only the track flags are set here. Calling SetQTVideoFormat again, as Create does, would
    // defeat the test.
    file_->put_hasVideo(VARIANT_TRUE);
    file_->put_hasAudio(VARIANT_FALSE);
    Bstr text = Bstr::FromUtf8(path_);
    ASSERT_EQ(file_->CreateFile(text.Get()), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WritePicture(file_.Get(), pictures_[i], 160, 120), S_OK);
    ASSERT_EQ(file_->CloseFile(), S_OK);
    ComPtr<IQuickTimeFile> movie = OpenMovie(path_);
    ASSERT_TRUE(movie);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoWidth), 160);
    EXPECT_EQ(Property(movie.Get(), &IQuickTimeFile::get_videoFramesCount), 3);
    Bstr name;
    ASSERT_EQ(movie->get_videoCodecName(name.Put()), S_OK);
    // TIFF is profile 1, chosen before the H.263 movie was read.
    EXPECT_EQ(name.ToUtf8(), "TIFF");
}

TEST_F(WritingRules, ManyCreateAndCloseCyclesLeaveNothingOpen) {
    for (int i = 0; i < 200; ++i) {
        // One object and one name throughout: a handle kept open, or a file still held as being
        // written, would make a later CreateFile fail.
        ASSERT_EQ(Create("rules_cycles.mov", true, true, 32, 24, 25, 3), S_OK);
        ASSERT_EQ(WritePicture(file_.Get(), Bytes(32 * 24 * 4, 0x40), 32, 24), S_OK);
        ASSERT_EQ(file_->CloseFile(), S_OK);
    }
    // Each cycle replaces the movie before it, so one frame is left, not 200.
    EXPECT_EQ(Frames(path_), 1);
}

}  // namespace
}  // namespace zep::test
