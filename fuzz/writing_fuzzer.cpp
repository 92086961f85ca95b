// Fuzz target for writing: the input is a program of calls on one QuickTimeFile object with the
// real codec components and QuickTime services (writing formats, CreateFile, pictures of any size
// and contents, sound of any length, CloseFile). Every movie the object finishes must then open
// with a new object and read to its end; with ZEP_FUZZ_FFPROBE in the environment ffprobe must
// also read it without a word of error (slow: for replaying a corpus, not for the long runs).
//
// The program: one byte chooses a call (modulo the calls below), the bytes after it its arguments;
// an input that runs out ends with CloseFile. scripts/fuzz seeds it with make_writing_seeds.py.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "container/four_cc.h"
#include "container/movie_file.h"
#include "fuzz_program.h"
#include "movie_walk.h"
#include "pipeline_target.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"

namespace {

using namespace zep;

using fuzz::Program;

enum Call : std::uint8_t {
    kSetVideoFormat,
    kSetVideoFormatEx,
    kSetAudioFormat,
    kSetAudioFormatEx,
    kHasVideo,
    kHasAudio,
    kCreate,
    kWriteVideo,
    kWriteVideoFast,
    kWriteAudio,
    kClose,
    kHostRate,
    kCalls
};

constexpr double kRates[] = {25, 29.97, 30, 15, 12.5, 1, 60, 0.5, 1000, 23.976, 0, -1, 1e9, NAN};
constexpr LONG kFrequencies[] = {8000,  11025, 16000, 22050, 32000,  44100, 48000,
                                 96000, 7350,  0,     1,     384001, 12000, 24000};

const std::string& ScratchMovie() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("zep-fuzz-writing-" + std::to_string(std::random_device{}()) + ".mov"))
            .string();
    return path;
}

// Fills n bytes from a pattern: a length byte and that many bytes of the program, repeated with a
// rising offset, or, for a length of 0, a generator's noise (which codes to many bytes).
void Fill(Program& program, std::uint8_t* out, std::size_t n) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t got = program.Take(program.Byte(), bytes);
    std::uint32_t state = 2463534242u ^ static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (got) {
            out[i] = static_cast<std::uint8_t>(bytes[i % got] + i / got);
        } else {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            out[i] = static_cast<std::uint8_t>(state);
        }
    }
}

// A host picture: 4 x width x height bytes, or, one time in eight, an array of another shape.
SafeArrayPtr Picture(Program& program) {
    const std::uint8_t shape = program.Byte();
    const ULONG width = 1 + program.Byte() % 160;
    const ULONG height = 1 + program.Byte() % 120;
    SafeArrayPtr array;
    if (shape % 8 == 7) {
        SAFEARRAYBOUND bounds[3] = {{static_cast<ULONG>(shape % 6), 0}, {width, 0}, {height, 0}};
        array.Reset();
        *array.Put() = SafeArrayCreate(shape & 8 ? VT_I2 : VT_UI1, 1 + shape / 16 % 3, bounds);
        return array;
    }
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {width, 0}, {height, 0}};
    *array.Put() = SafeArrayCreate(VT_UI1, 3, bounds);
    if (array) {
        SafeArrayData data(array.Get());
        if (data.Get()) Fill(program, data.As<std::uint8_t>(), 4 * width * height);
    }
    return array;
}

SafeArrayPtr Sound(Program& program) {
    const std::uint16_t word = program.Word();
    const ULONG count = word % 12000;
    SafeArrayPtr array;
    *array.Put() = SafeArrayCreateVector(word >= 0xF000 ? VT_UI1 : VT_I2, 0, count);
    if (array && count) {
        SafeArrayData data(array.Get());
        if (data.Get()) Fill(program, data.As<std::uint8_t>(), count * (word >= 0xF000 ? 1 : 2));
    }
    return array;
}

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "writing fuzzer: %s%s\n", what, detail.c_str());
    std::abort();
}

// ffprobe reads every packet of the movie; false with its complaints when it says anything.
bool ProbeReads(const std::string& path, std::string& complaints) {
    const std::string command =
        "ffprobe -v error -count_packets -show_entries stream=nb_read_packets"
        " -of csv=p=0 '" +
        path + "' 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return true;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        complaints += line;
    const int status = pclose(pipe);
    return status == 0 && complaints.empty();
}

constexpr HRESULT kVideoFormatUnsupported = static_cast<HRESULT>(0x80040305);

// What the container reads of a movie: its video samples, whether its video is MPEG-4, and whether
// its sound ends before its picture.
struct MovieFacts {
    std::uint64_t videoSamples = 0;
    bool mpeg4 = false;
    bool soundEndsFirst = false;
};

MovieFacts FactsOf(const std::string& path) {
    MovieFacts facts;
    MovieFile movie;
    if (FAILED(movie.Open(path.c_str()))) return facts;
    std::uint64_t videoMs = 0;
    for (const TrackInfo& track : movie.Tracks()) {
        if (!track.IsVideo() || track.sampleCount == 0) continue;
        facts.videoSamples += track.sampleCount;
        facts.mpeg4 = facts.mpeg4 || track.videoFormat.codecCode == FourCC("mp4v");
        videoMs = std::max(videoMs, track.durationMs);
    }
    for (const TrackInfo& track : movie.Tracks())
        if (track.IsSound() && track.sampleCount != 0 && track.durationMs < videoMs)
            facts.soundEndsFirst = true;
    return facts;
}

// What a movie the object finished must give: it opens, and every pass reads to its end.
void CheckFinishedMovie() {
    const std::string& path = ScratchMovie();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return;
    // ZEP_FUZZ_KEEP names a folder where each finished movie is kept (for looking into a finding).
    if (const char* keep = std::getenv("ZEP_FUZZ_KEEP")) {
        static int kept = 0;
        std::filesystem::copy_file(path,
                                   std::string(keep) + "/movie-" + std::to_string(++kept) + ".mov",
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    ComPtr<IQuickTimeFile> reader;
    if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, reader.PutVoid()))) return;
    // Host rates far below the track's write thousands of frames for a picture: each pass reads
    // them all, up to a bound that keeps an input's time in seconds.
    test::WalkLimits limits;
    limits.framesPerPass = 20000;
    const test::WalkResult walk = test::WalkMovie(reader.Get(), path, limits);
    if (std::getenv("ZEP_FUZZ_TRACE"))
        std::fprintf(stderr,
                     "finished: open 0x%08x, %d frames in the header, %ld read, %ld samples\n",
                     static_cast<unsigned>(walk.opened), static_cast<int>(walk.framesCount),
                     walk.frames, walk.samples);
    // The component opens movies with a picture only: one without is refused as such.
    const MovieFacts facts = FactsOf(path);
    if (FAILED(walk.opened) && (walk.opened != kVideoFormatUnsupported || facts.videoSamples != 0))
        Fail("a finished movie does not open: ", std::to_string(walk.opened));
    if (!walk.ended && walk.framesCount < limits.framesPerPass)
        Fail("a finished movie does not read to its end", "");
    // Every picture reads, but for the last two where the sound ends before the picture (the
    // component leaves those out) and, for MPEG-4 Video, whose codec component holds the last
    // picture back and is not drained at the end of the track yet, one more.
    const long all = walk.framesCount;
    const long expected = facts.soundEndsFirst ? std::max(0L, all - 2) : all;
    if (walk.trackFrames != expected && !(facts.mpeg4 && walk.trackFrames + 1 == expected))
        Fail("frames read at the track size: ", std::to_string(walk.trackFrames) + " of " +
                                                    std::to_string(all) + ", not " +
                                                    std::to_string(expected));
    if (std::getenv("ZEP_FUZZ_FFPROBE")) {
        std::string complaints;
        if (!ProbeReads(path, complaints)) Fail("ffprobe: ", complaints);
    }
}

// Closes what the object writes and checks the movie when one was written.
void Close(IQuickTimeFile* file, bool& writing) {
    file->CloseFile();
    if (writing) CheckFinishedMovie();
    writing = false;
    std::remove(ScratchMovie().c_str());
    std::remove((ScratchMovie() + ".journal").c_str());
}

void Run(IQuickTimeFile* file, Program& program) {
    bool writing = false;
    for (int calls = 0; program.More() && calls < 64; ++calls) {
        const std::uint8_t call = program.Byte() % kCalls;
        switch (call) {
            case kSetVideoFormat: {
                const LONG width = 4 * (1 + program.Byte() % 50);
                const LONG height = 4 * (1 + program.Byte() % 40);
                const double rate = kRates[program.Byte() % std::size(kRates)];
                const LONG profile = program.Byte() % 12;
                file->SetQTVideoFormat(width, height, rate, profile);
                break;
            }
            case kSetVideoFormatEx:
                file->SetQTVideoFormatEx(nullptr);
                break;
            case kSetAudioFormat: {
                const LONG rate = kFrequencies[program.Byte() % std::size(kFrequencies)];
                const LONG channels = program.Byte() % 10;
                const LONG profile = program.Byte() % 17;
                file->SetQTAudioFormat(rate, channels, profile);
                break;
            }
            case kSetAudioFormatEx:
                file->SetQTAudioFormatEx(nullptr);
                break;
            case kHasVideo:
                file->put_hasVideo(program.Byte() & 1 ? VARIANT_TRUE : VARIANT_FALSE);
                break;
            case kHasAudio:
                file->put_hasAudio(program.Byte() & 1 ? VARIANT_TRUE : VARIANT_FALSE);
                break;
            case kCreate: {
                const std::uint8_t how = program.Byte();
                VARIANT journal{};
                journal.vt = VT_BOOL;
                journal.boolVal = how & 1 ? VARIANT_FALSE : VARIANT_TRUE;
                Bstr param = Bstr::FromUtf8("WriteJournal");
                file->SetAdditionalParam(param.Get(), journal);
                file->put_InterleavingRate(how >> 4);
                // A movie being written is finished (and checked) before the next begins.
                if (writing) Close(file, writing);
                Bstr name = Bstr::FromUtf8(ScratchMovie());
                writing = SUCCEEDED(file->CreateFile(name.Get()));
                break;
            }
            case kWriteVideo: {
                SafeArrayPtr picture = Picture(program);
                SAFEARRAY* raw = picture.Get();
                file->WriteVideo(&raw);
                break;
            }
            case kWriteVideoFast: {
                SafeArrayPtr picture = Picture(program);
                file->WriteVideoFast(reinterpret_cast<BYTE*>(picture.Get()));
                break;
            }
            case kWriteAudio: {
                SafeArrayPtr sound = Sound(program);
                SAFEARRAY* raw = sound.Get();
                file->WriteAudio(&raw);
                break;
            }
            case kClose:
                Close(file, writing);
                break;
            case kHostRate:
                file->SetVideoArrayFormat(1 + program.Byte() % 64, 1 + program.Byte() % 64,
                                          kRates[program.Byte() % std::size(kRates)]);
                break;
        }
    }
    Close(file, writing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zep::fuzz::SetUpPipelineProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (FAILED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid())))
        return 0;
    Program program(data, size);
    Run(file.Get(), program);
    return 0;
}
