// The many-threads soak: THREADS objects on as many threads, each in its own apartment, for
// SECONDS, every object made by the class factory of the COM server found beside the program (the
// factory shared by all threads, LockServer and DllCanUnloadNow called as they go). Each cycle of a
// thread opens one of the movies named and walks it (every frame at two sizes, all of the sound,
// seeks), then writes a short movie of its own in FOLDER, in one of four codings, and walks that
// one too; threads start on different movies and codings. What the modules share is used from every
// thread at once: the class factory and the module's lock count, the codec components and the
// QuickTime services (their set-up and libavcodec's log level), the codec tables and the
// processor level of the picture operations. Prints the cycles done, resident memory, open
// descriptors and the files in FOLDER every tenth of the run; exits 1 when a cycle failed.
// scripts/soak tsan runs it in the ThreadSanitizer build.
//
//   thread_soak SECONDS THREADS FOLDER MOVIE...
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "component/quicktime_file_interface.h"
#include "movie_walk.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "process_figures.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Coding {
    LONG video, audio;  // SetQTVideoFormat's and SetQTAudioFormat's profiles
    LONG rate, channels;
};

// MPEG-4 Video with AAC, H.263 with AMR, Sorenson Video with MP3, TIFF with PCM.
const Coding kCodings[] = {{3, 9, 44100, 2}, {9, 12, 8000, 1}, {8, 4, 44100, 2}, {1, 1, 22050, 1}};

// A short movie of moving noise and a tone: S_OK when every call succeeded.
HRESULT WriteMovie(zep::IQuickTimeFile* file, const std::string& path, const Coding& coding,
                   int seed) {
    constexpr LONG kWidth = 176, kHeight = 144;
    file->put_hasVideo(VARIANT_TRUE);
    file->put_hasAudio(VARIANT_TRUE);
    HRESULT hr = file->SetQTVideoFormat(kWidth, kHeight, 25, coding.video);
    if (SUCCEEDED(hr)) hr = file->SetQTAudioFormat(coding.rate, coding.channels, coding.audio);
    zep::Bstr name = zep::Bstr::FromUtf8(path);
    if (SUCCEEDED(hr)) hr = file->CreateFile(name.Get());
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {kWidth, 0}, {kHeight, 0}};
    zep::SafeArrayPtr picture(SafeArrayCreate(VT_UI1, 3, bounds));
    const LONG values = coding.rate / 25 * coding.channels;
    zep::SafeArrayPtr sound(SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(values)));
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed);
    for (int n = 0; SUCCEEDED(hr) && n < 25; ++n) {
        {
            zep::SafeArrayData data(picture.Get());
            auto* p = data.As<std::uint8_t>();
            for (LONG i = 0; i < kWidth * kHeight * 4; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                p[i] = static_cast<std::uint8_t>((i / 4 + n * 7) % 251 ^ (state & 15));
            }
        }
        {
            zep::SafeArrayData data(sound.Get());
            auto* s = data.As<std::int16_t>();
            for (LONG i = 0; i < values; ++i)
                s[i] = static_cast<std::int16_t>(((n * values + i) % 90) * 300 - 13500);
        }
        SAFEARRAY* raw = picture.Get();
        hr = file->WriteVideo(&raw);
        raw = sound.Get();
        if (SUCCEEDED(hr)) hr = file->WriteAudio(&raw);
    }
    const HRESULT closed = file->CloseFile();
    return FAILED(hr) ? hr : closed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: thread_soak SECONDS THREADS FOLDER MOVIE...\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int threads = std::max(1, std::atoi(argv[2]));
    const std::string folder = argv[3];
    const std::vector<std::string> movies(argv + 4, argv + argc);
    std::filesystem::create_directories(folder);

    // The server module beside the program: its DllCanUnloadNow reads the lock count every
    // factory and object changes.
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    void* server = dlopen((self + "/libZepQuickTimeFile.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    using CanUnload = HRESULT (*)();
    auto canUnload =
        server ? reinterpret_cast<CanUnload>(dlsym(server, "DllCanUnloadNow")) : nullptr;
    if (!canUnload) {
        std::fprintf(stderr, "thread_soak: no COM server beside the program (%s)\n", self.c_str());
        return 2;
    }

    const auto started = Clock::now();
    const auto deadline = started + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    std::vector<std::atomic<long>> done(static_cast<std::size_t>(threads));
    std::atomic<long> failures{0}, running{threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                zep::ComPtr<IClassFactory> factory;
                if (FAILED(CoGetClassObject(zep::kClsidQuickTimeFile, CLSCTX_INPROC_SERVER, nullptr,
                                            IID_IClassFactory, factory.PutVoid()))) {
                    std::fprintf(stderr, "thread %d: no class factory\n", t);
                    ++failures;
                }
                const std::string written = folder + "/thread-" + std::to_string(t) + ".mov";
                for (long c = 0; factory && Clock::now() < deadline; ++c) {
                    factory->LockServer(TRUE);
                    zep::ComPtr<zep::IQuickTimeFile> file;
                    bool failed = FAILED(
                        factory->CreateInstance(nullptr, zep::kIidIQuickTimeFile, file.PutVoid()));
                    factory->LockServer(FALSE);
                    if (!failed) {
                        const std::string& movie =
                            movies[static_cast<std::size_t>(c + t) % movies.size()];
                        const zep::test::WalkResult walk = zep::test::WalkMovie(file.Get(), movie);
                        failed |= FAILED(walk.opened) || walk.frames == 0 || !walk.ended;
                        const Coding& coding =
                            kCodings[static_cast<std::size_t>(c + t) % std::size(kCodings)];
                        failed |= FAILED(WriteMovie(file.Get(), written, coding, t));
                        const zep::test::WalkResult back =
                            zep::test::WalkMovie(file.Get(), written);
                        failed |= FAILED(back.opened) || back.frames == 0 || !back.ended;
                    }
                    file.Reset();
                    canUnload();
                    if (failed) ++failures;
                    ++done[static_cast<std::size_t>(t)];
                }
            }
            CoUninitialize();
            --running;
        });
    }

    std::printf("%d objects on %d threads, %zu movie(s) read, 4 codings written, %.0f s\n", threads,
                threads, movies.size(), seconds);
    std::printf("%10s %10s %12s %8s %10s\n", "seconds", "cycles", "rss KiB", "fds", "files");
    auto line = [&] {
        long cycles = 0;
        for (auto& d : done)
            cycles += d.load();
        std::printf("%10.0f %10ld %12ld %8ld %10ld\n",
                    std::chrono::duration<double>(Clock::now() - started).count(), cycles,
                    zep::test::ResidentKiB(), zep::test::OpenHandles(),
                    zep::test::CountEntries(folder));
        std::fflush(stdout);
    };
    line();
    const auto step = std::chrono::duration<double>(std::max(1.0, seconds / 10));
    for (auto next = started + std::chrono::duration_cast<Clock::duration>(step); running > 0;
         next += std::chrono::duration_cast<Clock::duration>(step)) {
        while (running > 0 && Clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line();
    }
    for (std::thread& w : workers)
        w.join();
    long least = -1, most = 0;
    for (auto& d : done) {
        least = least < 0 ? d.load() : std::min(least, d.load());
        most = std::max(most, d.load());
    }
    std::printf(
        "cycles per thread: %ld to %ld; failed cycles: %ld; DllCanUnloadNow at the end: %s\n",
        least, most, failures.load(), canUnload() == S_OK ? "S_OK" : "S_FALSE");
    const bool unloadable = canUnload() == S_OK;
    return failures || !unloadable ? 1 : 0;
}
