// A file that fails while it is read: through the failing file layer (file_faults.h) a read of the
// movie fails with a system error, comes back short, or finds the file cut shorter than it was at
// OpenFile, once or from then on, at the first read after OpenFile or halfway through. One table
// over the reading calls (ReadVideo, ReadVideoFast, ReadAudio, SeekToFrame with a picture after
// each) and movies of several codings (MPEG-4 Video and H.263 by the codec components, H.264 by the
// QuickTime services, plain and fragmented; AAC, MP3, little- and big-endian PCM): every call
// returns, and the call the fault hits fails with one of the component's errors or delivers nothing
// (or exactly what a clean read delivers); once the fault ends the same object reads from the start
// what a clean object reads, and so does it after CloseFile and OpenFile. A movie that grows while
// it is open (another program writing it) reads as it was at OpenFile. Linux only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "file_faults.h"
#include "host_calls.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "shared_media.h"

namespace zep::test {
namespace {

using Bytes = std::vector<char>;

std::string Fixture(const std::string& name) {
    return BuildDir() + "/fixtures/reading/" + name;
}

// A private copy of a fixture, which a fault may cut.
std::string ScratchCopy(const std::string& name, const std::string& tag) {
    const std::string folder = BuildDir() + "/fixtures/reading-faults";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + tag + "-" + name;
    std::filesystem::copy_file(Fixture(name), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HRESULT Open(IQuickTimeFile* file, const std::string& path) {
    Bstr name = Bstr::FromUtf8(path);
    return file->OpenFile(name.Get());
}

// The component's own failures: 0x80040300 to 0x8004030D.
bool ComponentError(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    return code >= 0x80040300u && code <= 0x8004030Du;
}

std::uint64_t Hash(const void* data, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<const std::uint8_t*>(data)[i]) * 1099511628211ull;
    return h;
}

// One reading call as the host saw it.
struct Step {
    HRESULT hr = S_OK;
    bool delivered = false;
    long values = 0;  // bytes of picture or sound values delivered
    std::uint64_t hash = 0;
    std::string error;  // the error object's text after a failure
    Bytes sound;        // ReadAudio: the values delivered
    bool operator==(const Step& o) const {
        return hr == o.hr && delivered == o.delivered && values == o.values && hash == o.hash;
    }
};

std::string Describe(const Step& s) {
    char text[160];
    std::snprintf(text, sizeof text, "hr=0x%08x delivered=%d values=%ld hash=%016llx %s",
                  static_cast<unsigned>(s.hr), s.delivered, s.values,
                  static_cast<unsigned long long>(s.hash), s.error.c_str());
    return text;
}

Step FromArray(HRESULT hr, SAFEARRAY* array) {
    Step s;
    s.hr = hr;
    if (array) {
        LONG lower = 0, upper = -1;
        long count = 1;
        for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
            SafeArrayGetLBound(array, d, &lower);
            SafeArrayGetUBound(array, d, &upper);
            count *= upper - lower + 1;
        }
        count *= static_cast<long>(SafeArrayGetElemsize(array));
        {
            SafeArrayData data(array);
            if (count > 0 && data.Get()) {
                s.delivered = true;
                s.values = count;
                s.hash = Hash(data.Get(), static_cast<std::size_t>(count));
            }
        }
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
    return s;
}

enum class Call { kReadVideo, kReadVideoFast, kReadAudio, kSeekToFrame };

const char* CallName(Call c) {
    switch (c) {
        case Call::kReadVideo:
            return "ReadVideo";
        case Call::kReadVideoFast:
            return "ReadVideoFast";
        case Call::kReadAudio:
            return "ReadAudio";
        case Call::kSeekToFrame:
            return "SeekToFrame";
    }
    return "";
}

constexpr LONG kSoundRead = 4096;

SafeArrayPtr Picture(LONG width, LONG height) {
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    return SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
}

Step ReadFast(IQuickTimeFile* file, SAFEARRAY* array, LONG width, LONG height) {
    VARIANT_BOOL got = VARIANT_FALSE;
    SetErrorInfo(0, nullptr);
    Step s;
    s.hr = file->ReadVideoFast(reinterpret_cast<BYTE*>(array), &got);
    s.delivered = got != VARIANT_FALSE;
    if (s.delivered) {
        SafeArrayData data(array);
        s.values = 4 * width * height;
        s.hash = Hash(data.Get(), static_cast<std::size_t>(s.values));
    }
    return s;
}

// The reading calls of one pass over the open movie: as many calls as reach the end and three
// more, so that every pass of a movie makes the same number of calls whatever they deliver.
std::vector<Step> Pass(IQuickTimeFile* file, Call call) {
    LONG frames = 0, samples = 0, width = 0, height = 0;
    file->get_videoFramesCount(&frames);
    file->get_audioSamplesCount(&samples);
    file->get_videoWidth(&width);
    file->get_videoHeight(&height);
    std::vector<Step> steps;
    auto record = [&](Step s) {
        if (FAILED(s.hr)) s.error = ErrorText();
        steps.push_back(std::move(s));
    };
    switch (call) {
        case Call::kReadVideo:
            for (LONG i = 0; i < frames + 3; ++i) {
                SAFEARRAY* array = nullptr;
                SetErrorInfo(0, nullptr);
                const HRESULT hr = file->ReadVideo(&array);
                record(FromArray(hr, array));
            }
            break;
        case Call::kReadVideoFast: {
            SafeArrayPtr array = Picture(width, height);
            for (LONG i = 0; i < frames + 3; ++i) {
                {
                    SafeArrayData data(array.Get());
                    std::fill_n(static_cast<char*>(data.Get()), 4 * width * height, 0);
                }
                record(ReadFast(file, array.Get(), width, height));
            }
            break;
        }
        case Call::kReadAudio:
            for (LONG i = 0; i < samples / kSoundRead + 3; ++i) {
                SAFEARRAY* array = nullptr;
                SetErrorInfo(0, nullptr);
                const HRESULT hr = file->ReadAudio(kSoundRead, &array);
                Bytes sound;
                if (array) {
                    SafeArrayData data(array);
                    LONG lower = 0, upper = -1;
                    SafeArrayGetLBound(array, 1, &lower);
                    SafeArrayGetUBound(array, 1, &upper);
                    if (data.Get() && upper >= lower)
                        sound.assign(static_cast<char*>(data.Get()),
                                     static_cast<char*>(data.Get()) + 2 * (upper - lower + 1));
                }
                Step s = FromArray(hr, array);
                s.sound = std::move(sound);
                record(std::move(s));
            }
            break;
        case Call::kSeekToFrame: {
            SafeArrayPtr array = Picture(width, height);
            for (const LONG eighth : {6, 1, 4, 7, 0, 3, 5, 2}) {
                SetErrorInfo(0, nullptr);
                Step seek;
                seek.hr = file->SeekToFrame(frames * eighth / 8);
                record(seek);
                record(ReadFast(file, array.Get(), width, height));
            }
            break;
        }
    }
    return steps;
}

// Back to the start of the movie for the call's next pass (a pass of seeks needs none).
void Rewind(IQuickTimeFile* file, Call call) {
    if (call == Call::kReadAudio)
        file->SeekToSample(0);
    else if (call != Call::kSeekToFrame)
        file->SeekToFrame(0);
}

void ExpectSamePass(const std::vector<Step>& got, const std::vector<Step>& clean,
                    const char* when) {
    ASSERT_EQ(got.size(), clean.size()) << when;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == clean[i]) << when << ", call " << i << ": " << Describe(got[i])
                                        << " instead of " << Describe(clean[i]);
}

struct Movie {
    const char* name;
    bool sound;
    // Pictures that stand alone (intra-only) and sound read as it is stored (PCM): a read that
    // failed once and is made again loses nothing.
    bool intraVideo;
    bool pcmSound;
};

const Movie kMovies[] = {
    {"mp4v_aac.mov", true, false, false},       // MPEG-4 Video (codec components), AAC
    {"h263_s16le.mov", true, false, true},      // H.263, little-endian PCM
    {"svq1_s16be.mov", true, false, true},      // Sorenson Video, big-endian PCM ("twos")
    {"mjpeg_s16le.mov", true, true, true},      // Motion JPEG, little-endian PCM
    {"h264_bf.mp4", false, false, false},       // H.264 with B-frames (QuickTime services)
    {"h264_bf_frag.mp4", false, false, false},  // the same, fragmented
    {"snd_mp3.mov", true, false, false},        // MP3
};

// Everything a pass delivered, in order: the pictures' hashes, or the sound's values.
Bytes Delivered(const std::vector<Step>& steps) {
    Bytes all;
    for (const Step& s : steps) {
        if (!s.delivered) continue;
        if (!s.sound.empty()) {
            all.insert(all.end(), s.sound.begin(), s.sound.end());
        } else {
            const char* h = reinterpret_cast<const char*>(&s.hash);
            all.insert(all.end(), h, h + sizeof s.hash);
        }
    }
    return all;
}

struct Fault {
    const char* name;
    FaultKind kind;
    long lasting;
    DWORD error;
    std::uint64_t keep;
};

const Fault kFaults[] = {
    {"error_once", FaultKind::kError, 1, ERROR_IO_DEVICE, 0},
    {"error_from_then_on", FaultKind::kError, FaultPlan::kUntilEnd, ERROR_IO_DEVICE, 0},
    {"access_denied_from_then_on", FaultKind::kError, FaultPlan::kUntilEnd, ERROR_ACCESS_DENIED, 0},
    {"short_once", FaultKind::kShort, 1, 0, 0},
    {"short_from_then_on", FaultKind::kShort, FaultPlan::kUntilEnd, 0, 0},
    {"cut_at_the_read", FaultKind::kCut, 0, 0, 0},
    {"cut_inside_the_read", FaultKind::kCut, 0, 0, 700},
};

enum class When { kFirstRead, kHalfway };

struct Case {
    const Movie* movie;
    Call call;
    const Fault* fault;
    When when;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Movie& m : kMovies)
        for (Call c :
             {Call::kReadVideo, Call::kReadVideoFast, Call::kReadAudio, Call::kSeekToFrame})
            if (c != Call::kReadAudio || m.sound)
                for (const Fault& f : kFaults)
                    for (When w : {When::kFirstRead, When::kHalfway})
                        cases.push_back({&m, c, &f, w});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.movie->name) + "_" + CallName(info.param.call) + "_" +
                       info.param.fault->name +
                       (info.param.when == When::kFirstRead ? "_first_read" : "_halfway");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class ReadingFaults : public testing::TestWithParam<Case> {};

TEST_P(ReadingFaults, TheCallFailsCleanlyAndTheObjectReadsOnAfterTheFault) {
    const Case& c = GetParam();
    const std::string path = ScratchCopy(c.movie->name, "faults");
    const Bytes original = FileBytes(path);
    ComPtr<IQuickTimeFile> file = NewFile();
    ASSERT_TRUE(file);

    // The clean reading, with the reads of its first pass counted.
    ASSERT_EQ(Open(file.Get(), path), S_OK);
    ASSERT_TRUE(FileFaults::Reached()) << "the program's file calls do not reach the fault layer";
    std::vector<Step> clean, cleanAgain;
    long reads = 0;
    {
        FileFaults counting({.prefix = path, .at = FaultPlan::kUntilEnd});
        clean = Pass(file.Get(), c.call);
        reads = FileFaults::Calls();
    }
    Rewind(file.Get(), c.call);
    cleanAgain = Pass(file.Get(), c.call);
    ASSERT_GT(reads, 0) << "the pass read nothing from the file";
    bool anything = false;
    for (const Step& s : clean)
        anything |= s.delivered;
    ASSERT_TRUE(anything) << "the clean pass delivered nothing";

    // The faulty pass, on the movie opened again.
    ASSERT_EQ(Open(file.Get(), path), S_OK);
    std::vector<Step> faulty;
    long hitCall = -1;
    {
        FaultPlan plan;
        plan.prefix = path;
        plan.kind = c.fault->kind;
        plan.lasting = c.fault->lasting;
        plan.error = c.fault->error;
        plan.keep = c.fault->keep;
        plan.at = c.when == When::kFirstRead ? 1 : (reads + 1) / 2;
        FileFaults fault(plan);
        faulty = Pass(file.Get(), c.call);
        ASSERT_GT(FileFaults::Fired(), 0)
            << "the fault never came: " << FileFaults::Calls() << " reads of " << reads;
        if (c.fault->kind == FaultKind::kCut) {
            EXPECT_LT(std::filesystem::file_size(path), original.size()) << "the file was not cut";
        }
    }
    EXPECT_EQ(FileBytes(path), original) << "the file did not get its bytes back";
    // Every call answered with success or one of the component's errors, with its text.
    ASSERT_EQ(faulty.size(), clean.size());
    for (std::size_t i = 0; i < faulty.size(); ++i) {
        const Step& s = faulty[i];
        if (FAILED(s.hr)) {
            EXPECT_TRUE(ComponentError(s.hr)) << "call " << i << ": " << Describe(s);
            EXPECT_FALSE(s.error.empty()) << "call " << i << " failed without an error text";
        }
        if (hitCall < 0 && !(s == clean[i])) hitCall = static_cast<long>(i);
    }
    // The first call that differs from the clean pass (the one the fault hit, or one after it)
    // delivers nothing: no picture or sound made of bytes the file did not give.
    if (hitCall >= 0) {
        const Step& s = faulty[static_cast<std::size_t>(hitCall)];
        EXPECT_FALSE(s.delivered && s.values >= clean[static_cast<std::size_t>(hitCall)].values)
            << "call " << hitCall
            << " delivered a whole result that differs from the clean one: " << Describe(s)
            << " instead of " << Describe(clean[static_cast<std::size_t>(hitCall)]);
    }

    // A read that failed once and is made again loses nothing where nothing depends on what came
    // before: every picture of an intra-only coding, every value of PCM sound, in order.
    const bool once = c.fault->kind != FaultKind::kCut && c.fault->lasting == 1;
    const bool standalone =
        (c.call == Call::kReadAudio && c.movie->pcmSound) ||
        ((c.call == Call::kReadVideo || c.call == Call::kReadVideoFast) && c.movie->intraVideo);
    if (once && standalone) {
        EXPECT_TRUE(Delivered(faulty) == Delivered(clean))
            << "the pass around a fault that came once delivered other media than a clean pass";
    }

    // The fault is over: the same object reads from the start as a clean one does.
    Rewind(file.Get(), c.call);
    ExpectSamePass(Pass(file.Get(), c.call), cleanAgain, "after the fault");
    // And after closing and opening the movie again.
    EXPECT_EQ(file->CloseFile(), S_OK);
    ASSERT_EQ(Open(file.Get(), path), S_OK);
    ExpectSamePass(Pass(file.Get(), c.call), clean, "after CloseFile and OpenFile");
    file->CloseFile();
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, ReadingFaults, testing::ValuesIn(AllCases()), CaseName);

// The top-level atoms of a movie: type and where each ends.
std::vector<std::pair<std::string, std::uint64_t>> TopLevelAtoms(const Bytes& file) {
    std::vector<std::pair<std::string, std::uint64_t>> atoms;
    std::uint64_t at = 0;
    while (file.size() - at >= 8) {
        auto byte = [&](std::uint64_t i) { return static_cast<std::uint8_t>(file[at + i]); };
        std::uint64_t size =
            (std::uint64_t(byte(0)) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        if (size == 1 && file.size() - at >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | byte(i);
        }
        if (size < 8 || size > file.size() - at) break;
        atoms.emplace_back(std::string(file.data() + at + 4, 4), at + size);
        at += size;
    }
    return atoms;
}

void Append(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A movie being written by another program: what the file held at OpenFile, and what is appended
// after it.
struct Growth {
    const char* name;
    const char* movie;
    // The bytes of the movie there at OpenFile; the rest of the movie comes after.
    std::uint64_t (*present)(const Bytes& movie);
    // Appended after the rest of the movie: another whole movie (a second header, more media).
    bool appendAnother;
};

// Up to the end of the second fragment (its "moof" and "mdat").
std::uint64_t TwoFragments(const Bytes& movie) {
    int mdats = 0;
    for (const auto& [type, end] : TopLevelAtoms(movie))
        if (type == "mdat" && ++mdats == 2) return end;
    return 0;
}

std::uint64_t Whole(const Bytes& movie) {
    return movie.size();
}

const Growth kGrowths[] = {
    {"fragments_added", "h264_bf_frag.mp4", TwoFragments, false},
    {"fragments_and_another_movie_added", "h264_bf_frag.mp4", TwoFragments, true},
    {"another_movie_after_a_header_last", "mp4v_aac.mov", Whole, true},
    {"another_movie_after_a_fragmented_one", "h264_bf_frag.mp4", Whole, true},
};

class GrowingMovie : public testing::TestWithParam<Growth> {};

TEST_P(GrowingMovie, ReadsWhatTheFileHeldAtOpenFile) {
    const Growth& g = GetParam();
    const Bytes movie = FileBytes(Fixture(g.movie));
    const std::uint64_t present = g.present(movie);
    ASSERT_GT(present, 0u);
    ASSERT_LE(present, movie.size());
    const std::string folder = BuildDir() + "/fixtures/reading-faults";
    std::filesystem::create_directories(folder);
    const std::string reference = folder + "/" + g.name + "-reference.mp4";
    const std::string growing = folder + "/" + g.name + "-growing.mp4";
    const Bytes head(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(present));
    WriteBytes(reference, head);
    WriteBytes(growing, head);

    for (Call call : {Call::kReadVideoFast, Call::kSeekToFrame}) {
        SCOPED_TRACE(CallName(call));
        ComPtr<IQuickTimeFile> still = NewFile(), file = NewFile();
        ASSERT_EQ(Open(still.Get(), reference), S_OK);
        const std::vector<Step> clean = Pass(still.Get(), call);
        LONG frames = 0, stillFrames = 0;
        still->get_videoFramesCount(&stillFrames);

        WriteBytes(growing, head);
        ASSERT_EQ(Open(file.Get(), growing), S_OK);
        Append(growing, Bytes(movie.begin() + static_cast<std::ptrdiff_t>(present), movie.end()));
        if (g.appendAnother) Append(growing, FileBytes(Fixture("mp4v_bf.mov")));
        ASSERT_GT(std::filesystem::file_size(growing), present);
        file->get_videoFramesCount(&frames);
        EXPECT_EQ(frames, stillFrames);
        ExpectSamePass(Pass(file.Get(), call), clean, "while the file grew");
    }
    std::remove(reference.c_str());
    std::remove(growing.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, GrowingMovie, testing::ValuesIn(kGrowths),
                         [](const testing::TestParamInfo<Growth>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace zep::test
