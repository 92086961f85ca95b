// Reading speed of the component against the ffmpeg command on the same MPEG-4 640x480 movie:
//   resized:    every frame through ReadVideoFast at 320x240 with bilinear resizing, against
//               ffmpeg -i X -vf scale=320:240:flags=bilinear -pix_fmt bgra -f null -
//   track size: every frame at 640x480, against ffmpeg -i X -pix_fmt bgra -f null -
// Each side runs several times; the best time of each and the ratio ours / ffmpeg (goal: at
// most 1.0) are printed. The ffmpeg command is started with an argument vector, never through a
// shell.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

// Runs a program with arguments (found on the PATH); its exit status, or -1 when it cannot start.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double FfmpegSeconds(const std::string& movie, bool resized) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-i", movie};
    if (resized) args.insert(args.end(), {"-vf", "scale=320:240:flags=bilinear"});
    args.insert(args.end(), {"-pix_fmt", "bgra", "-f", "null", "-"});
    const auto start = Clock::now();
    if (Run(args) != 0) {
        std::fprintf(stderr, "the ffmpeg command failed on %s\n", movie.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double OursSeconds(const std::string& movie, bool resized, long& frames) {
    const auto start = Clock::now();
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (FAILED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid()))) {
        std::fprintf(stderr, "the component cannot be created\n");
        std::exit(1);
    }
    zep::Bstr name = zep::Bstr::FromUtf8(movie);
    if (FAILED(file->OpenFile(name.Get()))) {
        std::fprintf(stderr, "the component does not open %s\n", movie.c_str());
        std::exit(1);
    }
    LONG width = 0, height = 0;
    double rate = 0;
    file->get_videoWidth(&width);
    file->get_videoHeight(&height);
    file->get_videoFrameRate(&rate);
    if (resized) {
        width = 320;
        height = 240;
        file->SetVideoArrayFormat(width, height, rate);
        file->put_ResizingMode(1);
    }
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    zep::SafeArrayPtr picture(SafeArrayCreate(VT_UI1, 3, bounds));
    // Opening decoded the first frame already.
    frames = 1;
    VARIANT_BOOL delivered = VARIANT_FALSE;
    while (SUCCEEDED(file->ReadVideoFast(reinterpret_cast<BYTE*>(picture.Get()), &delivered)) &&
           delivered)
        ++frames;
    file->CloseFile();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string movie;
    if (argc > 1) {
        movie = argv[1];
    } else {
        std::filesystem::create_directories(ZEP_BENCH_DIR);
        movie = std::string(ZEP_BENCH_DIR) + "/reading_mpeg4_640x480.mov";
        if (!std::filesystem::exists(movie) &&
            Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc2=size=640x480:rate=25:duration=20", "-c:v", "mpeg4", "-q:v", "3", "-g",
                 "25", movie}) != 0) {
            std::fprintf(stderr, "cannot make %s with the ffmpeg command\n", movie.c_str());
            return 1;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    std::printf("movie: %s\n", movie.c_str());
    for (bool resized : {true, false}) {
        double ours = 1e9, ffmpeg = 1e9;
        long frames = 0;
        for (int run = 0; run < kRuns; ++run) {
            ours = std::min(ours, OursSeconds(movie, resized, frames));
            ffmpeg = std::min(ffmpeg, FfmpegSeconds(movie, resized));
        }
        std::printf(
            "%-28s %ld frames  ours %.3f s (%.2f ms/frame)  ffmpeg %.3f s  ours/ffmpeg %.2f\n",
            resized ? "320x240 bilinear:" : "640x480 (track size):", frames, ours,
            ours * 1000 / frames, ffmpeg, ours / ffmpeg);
        // The row of scripts/bench's table.
        std::printf("BENCH reading;ReadVideoFast %s;%.1f;ffmpeg -f null;%.1f;ms;1.0\n",
                    resized ? "at 320x240, bilinear" : "at 640x480", ours * 1000, ffmpeg * 1000);
    }
    CoUninitialize();
    return 0;
}
