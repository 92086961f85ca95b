// Writing speed of the component against the ffmpeg command on the same input, in CPU time (ours:
// this process, codec components included, which run in it; ffmpeg: the child's user and system
// time):
//   video: 500 pictures of 640x480 through WriteVideo at MPEG-4 profile 3 (quantiser 2), against
//          ffmpeg -f rawvideo -pix_fmt bgra -s 640x480 -i RAW -c:v mpeg4 -qscale:v 2 -f mov OUT
//   audio: 60 s of 44.1 kHz stereo through WriteAudio at AAC 128 kbit/s (profile 9), against
//          ffmpeg -f s16le -ar 44100 -ac 2 -i RAW -c:a aac -b:a 128k -f mov OUT
//   transcode: 60 s of 640x480 MPEG-4 Video and 44.1 kHz stereo AAC (made by ffmpeg) through
//          zepqt transcode (MPEG-4 profile 3, AAC 128 kbit/s), whole process, against
//          ffmpeg -threads 1 -i SRC -c:v mpeg4 -qscale:v 2 -c:a aac -b:a 128k OUT in CPU time, and
//          against the same command at ffmpeg's default threads in wall time
// Each side runs three times; the least CPU time of each and the ratio ours / ffmpeg (goal: at
// most 1.0) are printed; the transcode runs in turns (ours, then ffmpeg) and takes the median of
// the three ratios, which a machine whose load drifts during the runs moves the least. ffmpeg is
// started with an argument vector, never through a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"

extern char** environ;

namespace {

constexpr int kRuns = 3;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 500;
constexpr int kAudioSeconds = 60;
constexpr int kRate = 44100;

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

struct ProcessTimes {
    double cpu = 0;
    double wall = 0;
};

// CPU and wall seconds of the program run with args (found on the PATH).
ProcessTimes RunProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const auto started = std::chrono::steady_clock::now();
    // What the program prints on its output (zepqt's summary) stays out of the bench's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s command failed\n", args[0].c_str());
        std::exit(1);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    return {CpuSeconds(RUSAGE_CHILDREN) - before, wall.count()};
}

double RunCpuSeconds(const std::vector<std::string>& args) {
    return RunProcess(args).cpu;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The transcode rows: zepqt transcode of a 60 s movie against ffmpeg's, in turns.
void Transcode(const std::string& dir) {
    const std::string source = dir + "/transcode_60s.mov";
    RunProcess({"ffmpeg",
                "-nostdin",
                "-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=s=640x480:r=25:d=60",
                "-f",
                "lavfi",
                "-i",
                "sine=f=440:r=44100:d=60",
                "-ac",
                "2",
                "-c:v",
                "mpeg4",
                "-q:v",
                "3",
                "-g",
                "50",
                "-c:a",
                "aac",
                "-b:a",
                "128k",
                source});
    const std::vector<std::string> ours = {ZEP_ZEPQT, "transcode", source,
                                           dir + "/transcode_ours.mov"};
    auto ffmpeg = [&](bool oneThread) {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
        if (oneThread) args.insert(args.end(), {"-threads", "1"});
        args.insert(args.end(), {"-i", source});
        if (oneThread) args.insert(args.end(), {"-threads", "1", "-filter_threads", "1"});
        args.insert(args.end(), {"-c:v", "mpeg4", "-qscale:v", "2", "-c:a", "aac", "-b:a", "128k",
                                 dir + "/transcode_ffmpeg.mov"});
        return args;
    };
    std::vector<double> cpuRatios, wallRatios, oursCpu, oursWall, ffCpu, ffWall;
    for (int run = 0; run < kRuns; ++run) {
        const ProcessTimes a = RunProcess(ours);
        const ProcessTimes b = RunProcess(ffmpeg(true));
        const ProcessTimes c = RunProcess(ours);
        const ProcessTimes d = RunProcess(ffmpeg(false));
        cpuRatios.push_back(a.cpu / b.cpu);
        wallRatios.push_back(c.wall / d.wall);
        oursCpu.push_back(a.cpu);
        ffCpu.push_back(b.cpu);
        oursWall.push_back(c.wall);
        ffWall.push_back(d.wall);
    }
    std::printf(
        "transcode: 60 s 640x480 MPEG-4 + AAC: ours %.3f s CPU, ffmpeg -threads 1 %.3f s, median "
        "ratio %.2f; ours %.3f s wall, ffmpeg %.3f s, median ratio %.2f\n",
        Median(oursCpu), Median(ffCpu), Median(cpuRatios), Median(oursWall), Median(ffWall),
        Median(wallRatios));
    // The table takes ours as the yardstick times the median ratio.
    std::printf(
        "BENCH writing;zepqt transcode 60 s 640x480 MPEG-4+AAC, CPU;%.1f;ffmpeg -threads 1;%.1f;"
        "ms;1.0\n",
        Median(ffCpu) * Median(cpuRatios) * 1000, Median(ffCpu) * 1000);
    std::printf(
        "BENCH writing;zepqt transcode 60 s 640x480 MPEG-4+AAC, wall;%.1f;ffmpeg default threads;"
        "%.1f;ms;1.0\n",
        Median(ffWall) * Median(wallRatios) * 1000, Median(ffWall) * 1000);
}

// A moving picture: gradients that shift with the frame number and a block that travels.
void Picture(std::vector<std::uint8_t>& pixels, int frame) {
    pixels.resize(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(x + 2 * frame);
            p[1] = static_cast<std::uint8_t>(y + frame);
            p[2] = static_cast<std::uint8_t>((x ^ y) + 3 * frame);
            const bool block = std::abs(x - (frame * 3) % kWidth) < 40 && std::abs(y - 200) < 40;
            if (block) p[0] = p[1] = p[2] = 255;
            p[3] = 255;
        }
}

void Sound(std::vector<std::int16_t>& samples) {
    samples.resize(std::size_t(kRate) * kAudioSeconds * 2);
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = double(i) / kRate;
        samples[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * t) +
                                                   2000 * std::sin(2 * M_PI * 3100 * t));
        samples[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 660 * t));
    }
}

zep::ComPtr<zep::IQuickTimeFile> Create(const std::string& path, bool video) {
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (FAILED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid()))) {
        std::fprintf(stderr, "the component cannot be created\n");
        std::exit(1);
    }
    file->put_hasVideo(video ? VARIANT_TRUE : VARIANT_FALSE);
    file->put_hasAudio(video ? VARIANT_FALSE : VARIANT_TRUE);
    if (video) file->SetQTVideoFormat(kWidth, kHeight, 25, 3);
    if (!video) file->SetQTAudioFormat(kRate, 2, 9);
    zep::Bstr name = zep::Bstr::FromUtf8(path);
    if (FAILED(file->CreateFile(name.Get()))) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    return file;
}

double OursVideo(const std::vector<std::vector<std::uint8_t>>& pictures, const std::string& out) {
    const double before = CpuSeconds(RUSAGE_SELF);
    zep::ComPtr<zep::IQuickTimeFile> file = Create(out, true);
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {kWidth, 0}, {kHeight, 0}};
    zep::SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
    for (const auto& picture : pictures) {
        {
            zep::SafeArrayData data(array.Get());
            std::memcpy(data.Get(), picture.data(), picture.size());
        }
        SAFEARRAY* raw = array.Get();
        if (FAILED(file->WriteVideo(&raw))) std::exit(1);
    }
    file->CloseFile();
    return CpuSeconds(RUSAGE_SELF) - before;
}

double OursAudio(const std::vector<std::int16_t>& samples, const std::string& out) {
    const double before = CpuSeconds(RUSAGE_SELF);
    zep::ComPtr<zep::IQuickTimeFile> file = Create(out, false);
    constexpr std::size_t kBlock = 4096 * 2;
    zep::SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, kBlock));
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
        const std::size_t count = std::min(kBlock, samples.size() - at);
        SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
        SafeArrayRedim(array.Get(), &bound);
        {
            zep::SafeArrayData data(array.Get());
            std::memcpy(data.Get(), samples.data() + at, count * 2);
        }
        SAFEARRAY* raw = array.Get();
        if (FAILED(file->WriteAudio(&raw))) std::exit(1);
    }
    file->CloseFile();
    return CpuSeconds(RUSAGE_SELF) - before;
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const std::string dir = ZEP_BENCH_DIR;
    std::filesystem::create_directories(dir);
    // The pictures as the component takes them (bottom row first) and as ffmpeg reads them (top
    // row first): the same pictures either way.
    std::vector<std::vector<std::uint8_t>> pictures(kFrames);
    const std::string rawVideo = dir + "/encoding_640x480.bgra";
    {
        std::ofstream raw(rawVideo, std::ios::binary);
        const std::size_t row = std::size_t(kWidth) * 4;
        for (int f = 0; f < kFrames; ++f) {
            Picture(pictures[f], f);
            for (int y = kHeight - 1; y >= 0; --y)
                raw.write(reinterpret_cast<const char*>(pictures[f].data() + y * row),
                          static_cast<std::streamsize>(row));
        }
    }
    std::vector<std::int16_t> samples;
    Sound(samples);
    const std::string rawAudio = dir + "/encoding_60s.s16";
    std::ofstream(rawAudio, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));

    double oursVideo = 1e9, ffVideo = 1e9, oursAudio = 1e9, ffAudio = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        oursVideo = std::min(oursVideo, OursVideo(pictures, dir + "/encoding_ours_video.mov"));
        ffVideo =
            std::min(ffVideo, RunCpuSeconds({"ffmpeg",   "-nostdin",
                                             "-v",       "error",
                                             "-y",       "-f",
                                             "rawvideo", "-pix_fmt",
                                             "bgra",     "-s",
                                             "640x480",  "-r",
                                             "25",       "-i",
                                             rawVideo,   "-c:v",
                                             "mpeg4",    "-qscale:v",
                                             "2",        "-f",
                                             "mov",      dir + "/encoding_ffmpeg_video.mov"}));
        oursAudio = std::min(oursAudio, OursAudio(samples, dir + "/encoding_ours_audio.mov"));
        ffAudio = std::min(
            ffAudio,
            RunCpuSeconds({"ffmpeg", "-nostdin", "-v",    "error",
                           "-y",     "-f",       "s16le", "-ar",
                           "44100",  "-ac",      "2",     "-i",
                           rawAudio, "-c:a",     "aac",   "-b:a",
                           "128k",   "-f",       "mov",   dir + "/encoding_ffmpeg_audio.mov"}));
    }
    std::printf(
        "video: 500 pictures 640x480, MPEG-4 profile 3: ours %.3f s CPU, ffmpeg %.3f s, "
        "ratio %.2f\n",
        oursVideo, ffVideo, oursVideo / ffVideo);
    std::printf(
        "audio: 60 s 44.1 kHz stereo, AAC 128 kbit/s: ours %.3f s CPU, ffmpeg %.3f s, "
        "ratio %.2f\n",
        oursAudio, ffAudio, oursAudio / ffAudio);
    // The rows of scripts/bench's table (CPU milliseconds).
    std::printf(
        "BENCH writing;WriteVideo 500 x 640x480 MPEG-4 p3;%.1f;ffmpeg mpeg4 -qscale:v 2;%.1f;"
        "ms;1.0\n",
        oursVideo * 1000, ffVideo * 1000);
    std::printf(
        "BENCH writing;WriteAudio 60 s stereo AAC 128k;%.1f;ffmpeg aac -b:a 128k;%.1f;ms;1.0\n",
        oursAudio * 1000, ffAudio * 1000);
    Transcode(dir);
    CoUninitialize();
    return 0;
}
