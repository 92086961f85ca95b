// Opening speed and memory of the component against ffprobe on a 3-hour movie (270,000 video
// samples, sound in 1-second chunks; made by make_long_movie.py from a one-second clip):
//   time:   OpenFile in a process of its own, start to exit, against `ffprobe -show_streams`
//           (both as whole processes: start, loading, opening, exit); medians of paired runs;
//   memory: the peak of the bytes held through operator new (the container's tables and
//           everything else of ours and of the C++ runtime; the decoder's own buffers are the same
//           for both movies) while opening, less that peak for a one-second movie of the same
//           making, against the sample tables' own size in the file; and the whole process's peak
//           resident size beside ffprobe's.
// The in-process time of OpenFile alone is printed as well. Commands are started with argument
// vectors, never through a shell. Run: <build>/bin/opening_bench [movie short-movie]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"

extern char** environ;

// Every operator new of the process counts the bytes it hands out, so that the child can tell its
// peak.
namespace {

std::atomic<std::size_t> liveBytes{0}, peakBytes{0};

void* Allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) return nullptr;
    const std::size_t live = liveBytes += malloc_usable_size(p);
    for (std::size_t peak = peakBytes;
         live > peak && !peakBytes.compare_exchange_weak(peak, live);) {
    }
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 9;

struct Outcome {
    double seconds = 0;
    long peakKb = 0;  // peak resident size
    int status = -1;
};

// Runs a program with its output sent to /dev/null, or kept in `output`; its time, peak memory and
// exit status.
Outcome Run(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    if (output != nullptr && pipe(pipeEnds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    Outcome outcome;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (spawned == 0 && pipeEnds[0] >= 0) {
        char text[256];
        for (ssize_t n; (n = read(pipeEnds[0], text, sizeof text)) > 0;)
            output->append(text, static_cast<std::size_t>(n));
    }
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    if (spawned != 0) return outcome;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return outcome;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.peakKb = usage.ru_maxrss;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The child: creates the component and opens the movie; prints OpenFile's own time in seconds and
// the peak of the bytes held through operator new.
int OpenOnce(const char* movie) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    int result = 0;
    {
        zep::ComPtr<zep::IQuickTimeFile> file;
        if (FAILED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid()))) {
            result = 3;
        } else {
            zep::Bstr name = zep::Bstr::FromUtf8(movie);
            const auto start = Clock::now();
            if (FAILED(file->OpenFile(name.Get()))) result = 4;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf("%.6f %zu\n", seconds, peakBytes.load());
        }
    }
    CoUninitialize();
    return result;
}

// The size of the sample-table atoms of a movie ("stts", "stss", "stsc", "stsz", "stco"), walked
// from the top down through the containers that lead to them.
long long TableBytes(const std::string& movie) {
    FILE* f = std::fopen(movie.c_str(), "rb");
    if (f == nullptr) return 0;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    long long total = 0;
    auto walk = [&](auto&& self, std::size_t at, std::size_t end) -> void {
        while (at + 8 <= end) {
            const std::size_t size = (std::size_t{data[at]} << 24) | (data[at + 1] << 16) |
                                     (data[at + 2] << 8) | data[at + 3];
            if (size < 8 || at + size > end) return;
            const std::string type(reinterpret_cast<const char*>(&data[at + 4]), 4);
            if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" ||
                type == "stbl") {
                self(self, at + 8, at + size);
            } else if (type == "stts" || type == "stss" || type == "stsc" || type == "stsz" ||
                       type == "stco") {
                total += static_cast<long long>(size);
            }
            at += size;
        }
    };
    walk(walk, 0, data.size());
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--open") == 0) return OpenOnce(argv[2]);

    std::string movie, shortMovie;
    if (argc > 2) {
        movie = argv[1];
        shortMovie = argv[2];
    } else {
        std::filesystem::create_directories(ZEP_BENCH_DIR);
        movie = std::string(ZEP_BENCH_DIR) + "/opening_3h.mov";
        shortMovie = std::string(ZEP_BENCH_DIR) + "/opening_1s.mov";
        for (const auto& [path, hours] :
             {std::pair{movie, "3"}, std::pair{shortMovie, "0.000278"}}) {
            if (!std::filesystem::exists(path) &&
                Run({"python3", ZEP_LONG_MOVIE_SCRIPT, path, hours}).status != 0) {
                std::fprintf(stderr, "cannot make %s\n", path.c_str());
                return 1;
            }
        }
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<double> ours, ffprobe, ratios, inProcess;
    long oursPeak = 0, ffprobePeak = 0;
    double longHeld = 0, shortHeld = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::string longReport, shortReport;
        const Outcome a = Run({self, "--open", movie}, &longReport);
        const Outcome b = Run({"ffprobe", "-v", "error", "-show_streams", movie});
        const Outcome e = Run({self, "--open", shortMovie}, &shortReport);
        double seconds = 0, held = 0;
        std::sscanf(longReport.c_str(), "%lf %lf", &seconds, &held);
        inProcess.push_back(seconds);
        longHeld = std::max(longHeld, held);
        std::sscanf(shortReport.c_str(), "%lf %lf", &seconds, &held);
        shortHeld = std::max(shortHeld, held);
        if (a.status != 0 || b.status != 0 || e.status != 0) {
            std::fprintf(stderr, "a run failed (ours %d, ffprobe %d, empty %d)\n", a.status,
                         b.status, e.status);
            return 1;
        }
        ours.push_back(a.seconds);
        ffprobe.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
        oursPeak = std::max(oursPeak, a.peakKb);
        ffprobePeak = std::max(ffprobePeak, b.peakKb);
    }
    const long long tables = TableBytes(movie);
    const double opened = longHeld - shortHeld;
    std::printf("movie: %s (sample tables %lld bytes)\n", movie.c_str(), tables);
    std::printf(
        "open time: ours %.1f ms  ffprobe %.1f ms  ours/ffprobe %.2f (median of %d pairs)\n",
        Median(ours) * 1000, Median(ffprobe) * 1000, Median(ratios), kRuns);
    std::printf("OpenFile alone, in the process: %.1f ms (median)\n", Median(inProcess) * 1000);
    std::printf("peak resident size: ours %ld KB  ffprobe %ld KB  ours/ffprobe %.2f\n", oursPeak,
                ffprobePeak, double(oursPeak) / double(ffprobePeak));
    std::printf("peak held by operator new: %.0f KB, %.0f KB with the one-second movie\n",
                longHeld / 1024, shortHeld / 1024);
    std::printf("memory for the long movie: %.0f KB / sample tables %.0f KB = %.2f\n",
                opened / 1024, double(tables) / 1024, opened / double(tables));
    std::printf("BENCH opening;OpenFile 3 h, process;%.2f;ffprobe -show_streams;%.2f;ms;0.3\n",
                Median(ours) * 1000, Median(ffprobe) * 1000);
    std::printf("BENCH opening;OpenFile 3 h, in process;%.2f;ffprobe -show_streams;%.2f;ms;0.3\n",
                Median(inProcess) * 1000, Median(ffprobe) * 1000);
    std::printf("BENCH opening;peak memory for the movie;%.0f;its sample tables;%.0f;KB;1.2\n",
                opened / 1024, double(tables) / 1024);
    std::printf("BENCH opening;peak memory, process;%ld;ffprobe -show_streams;%ld;KB;1.0\n",
                oursPeak, ffprobePeak);
    return 0;
}
