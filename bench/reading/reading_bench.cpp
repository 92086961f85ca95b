// Reading speed of the component against the ffmpeg command on the same movie:
//   resized:    every frame through ReadVideoFast at a smaller size with bilinear resizing, against
//               ffmpeg -i X -vf scale=W:H:flags=bilinear -pix_fmt bgra -f null -
//   track size: every frame at the track's size, against ffmpeg -i X -pix_fmt bgra -f null -
// for an MPEG-4 640x480 movie (resized to 320x240), and for a 1920x1080 H.264 movie with B-frames
// tagged BT.709 (resized to 640x360) decoded on one thread and on the default threads, ffmpeg
// likewise. Each side runs several times; the best time of each and the ratio ours / ffmpeg (goal:
// at most 1.0) are printed. The ffmpeg command is started with an argument vector, never through a
// shell.
//   reading_bench --read MOVIE [THREADS [WIDTH HEIGHT]] reads every frame once through
// ReadVideoFast (bilinear when a size is given) and prints the frame count: our side alone, for
// timing the whole process against the ffmpeg command from outside (farm-bench --vs).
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

// How a movie is read: the host size (0: the track's) and the decoding threads (0: the default).
struct Reading {
    LONG width = 0;
    LONG height = 0;
    int threads = 0;
};

double FfmpegSeconds(const std::string& movie, const Reading& how) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error"};
    if (how.threads) {
        const std::string n = std::to_string(how.threads);
        args.insert(args.end(), {"-threads", n, "-filter_threads", n});
    }
    args.insert(args.end(), {"-i", movie});
    if (how.width) {
        args.insert(args.end(), {"-vf", "scale=" + std::to_string(how.width) + ":" +
                                            std::to_string(how.height) + ":flags=bilinear"});
    }
    args.insert(args.end(), {"-pix_fmt", "bgra", "-f", "null", "-"});
    const auto start = Clock::now();
    if (Run(args) != 0) {
        std::fprintf(stderr, "the ffmpeg command failed on %s\n", movie.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double OursSeconds(const std::string& movie, const Reading& how, long& frames) {
    const auto start = Clock::now();
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (FAILED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid()))) {
        std::fprintf(stderr, "the component cannot be created\n");
        std::exit(1);
    }
    if (how.threads) {
        zep::Bstr param(OLESTR("DecoderThreads"));
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = how.threads;
        file->SetAdditionalParam(param.Get(), value);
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
    if (how.width) {
        width = how.width;
        height = how.height;
        file->SetVideoArrayFormat(width, height, rate);
        file->put_ResizingMode(1);
    }
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    zep::SafeArrayPtr picture(SafeArrayCreate(VT_UI1, 3, bounds));
    // Opening decoded the first frame of an MPEG-4 movie already.
    LONG current = 0;
    file->get_videoCurrentFrame(&current);
    frames = current;
    VARIANT_BOOL delivered = VARIANT_FALSE;
    while (SUCCEEDED(file->ReadVideoFast(reinterpret_cast<BYTE*>(picture.Get()), &delivered)) &&
           delivered)
        ++frames;
    file->CloseFile();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes movie with the ffmpeg command unless it exists; false when that fails.
bool MakeMovie(const std::string& movie, const std::vector<std::string>& options) {
    if (std::filesystem::exists(movie)) return true;
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(movie);
    if (Run(args) == 0) return true;
    std::fprintf(stderr, "cannot make %s with the ffmpeg command\n", movie.c_str());
    return false;
}

struct Row {
    const char* label;
    const char* benchName;
    Reading how;
};

void Measure(const std::string& movie, const std::vector<Row>& rows) {
    std::printf("movie: %s\n", movie.c_str());
    for (const Row& row : rows) {
        double ours = 1e9, ffmpeg = 1e9;
        long frames = 0;
        for (int run = 0; run < kRuns; ++run) {
            ours = std::min(ours, OursSeconds(movie, row.how, frames));
            ffmpeg = std::min(ffmpeg, FfmpegSeconds(movie, row.how));
        }
        std::printf(
            "%-36s %ld frames  ours %.3f s (%.2f ms/frame)  ffmpeg %.3f s  ours/ffmpeg %.2f\n",
            row.label, frames, ours, ours * 1000 / frames, ffmpeg, ours / ffmpeg);
        // The row of scripts/bench's table.
        std::printf("BENCH reading;ReadVideoFast %s;%.1f;ffmpeg -f null;%.1f;ms;1.0\n",
                    row.benchName, ours * 1000, ffmpeg * 1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    if (argc > 2 && std::string(argv[1]) == "--read") {
        Reading how;
        if (argc > 3) how.threads = std::atoi(argv[3]);
        if (argc > 5) {
            how.width = std::atoi(argv[4]);
            how.height = std::atoi(argv[5]);
        }
        long frames = 0;
        const double seconds = OursSeconds(argv[2], how, frames);
        std::printf("%ld frames in %.3f s\n", frames, seconds);
        CoUninitialize();
        return 0;
    }
    if (argc > 1) {
        Measure(argv[1], {{"resized bilinear:", "resized, bilinear", {320, 240, 0}},
                          {"track size:", "at the track size", {}}});
        CoUninitialize();
        return 0;
    }
    std::filesystem::create_directories(ZEP_BENCH_DIR);
    const std::string mpeg4 = std::string(ZEP_BENCH_DIR) + "/reading_mpeg4_640x480.mov";
    // Tagged BT.709, as phones and cameras write HD movies: the pictures are converted with its
    // matrix.
    const std::string h264 =
        std::string(ZEP_BENCH_DIR) + "/reading_h264_bframes_bt709_1920x1080.mp4";
    std::vector<std::string> h264Options = {
        "-f",       "lavfi",   "-i",      "testsrc2=size=1920x1080:rate=25:duration=8",
        "-c:v",     "libx264", "-preset", "veryfast",
        "-bf",      "3",       "-g",      "50",
        "-pix_fmt", "yuv420p"};
    h264Options.insert(h264Options.end(), {"-colorspace", "bt709", "-color_primaries", "bt709",
                                           "-color_trc", "bt709"});
    if (!MakeMovie(mpeg4, {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=20", "-c:v",
                           "mpeg4", "-q:v", "3", "-g", "25"}) ||
        !MakeMovie(h264, h264Options))
        return 1;
    Measure(mpeg4, {{"320x240 bilinear:", "at 320x240, bilinear", {320, 240, 0}},
                    {"640x480 (track size):", "at 640x480", {}}});
    Measure(h264, {{"H.264 1080p, 1 thread:", "H.264 1080p B-frames, 1 thread", {0, 0, 1}},
                   {"H.264 1080p, default threads:", "H.264 1080p B-frames, default threads", {}},
                   {"H.264 640x360 bilinear, 1 thread:",
                    "H.264 at 640x360 bilinear, 1 thread",
                    {640, 360, 1}},
                   {"H.264 640x360 bilinear, default:",
                    "H.264 at 640x360 bilinear, default threads",
                    {640, 360, 0}}});
    CoUninitialize();
    return 0;
}
