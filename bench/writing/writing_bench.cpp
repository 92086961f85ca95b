// Writing speed of the movie writer against the ffmpeg command on the same streams: 10,000
// recorded samples of a 640x480 MPEG-4 stream, with the 44.1 kHz AAC frames of the same time
// written after each video frame, and the movie finished; against
//   ffmpeg -i input.mov -c copy -f mov OUT
// which demuxes and muxes the same packets. CPU time (user + system) of each side, the best of
// several runs, and the ratio ours / ffmpeg (goal: at most 0.5) are printed. The streams are read
// into memory before our writing is timed. ffmpeg is started with an argument vector.
// Run: <build>/bin/writing_bench [INPUT_DIR]   (make_input.sh makes the folder)
//      <build>/bin/writing_bench --write OUT [INPUT_DIR]   writes once and prints nothing, for a
//      timing of the whole process beside the ffmpeg command (farm-bench --vs).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container/movie_file.h"
#include "container/movie_writer.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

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

struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> sizes;
    std::vector<bool> keys;
};

bool Load(const std::string& dir, const std::string& name, Stream& s) {
    std::ifstream data(dir + "/" + name + ".bin", std::ios::binary | std::ios::ate);
    s.bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(data.tellg(), 0)));
    data.seekg(0);
    data.read(reinterpret_cast<char*>(s.bytes.data()),
              static_cast<std::streamsize>(s.bytes.size()));
    std::ifstream list(dir + "/" + name + ".txt");
    std::uint64_t total = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;  // side data of a packet
        const auto comma = line.find(',');
        s.sizes.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, comma))));
        s.keys.push_back(comma != std::string::npos && line.find('K', comma) != std::string::npos);
        total += s.sizes.back();
    }
    return !s.sizes.empty() && total == s.bytes.size();
}

double WriteOurs(const std::string& out, const Stream& video, const Stream& audio,
                 const zep::VideoFormat& vf, const zep::WaveFormat& wf) {
    const double start = CpuSeconds(RUSAGE_SELF);
    zep::MovieWriter writer;
    if (FAILED(writer.Create(out.c_str())) || FAILED(writer.DefineTrack(0, vf)) ||
        FAILED(writer.DefineTrack(1, wf))) {
        std::fprintf(stderr, "the writer cannot create %s\n", out.c_str());
        std::exit(1);
    }
    const double audioPerFrame = 44100.0 / 1024 / 25;
    std::size_t v = 0, a = 0, vPos = 0, aPos = 0;
    for (; v < video.sizes.size(); ++v) {
        writer.AddSample(0, video.bytes.data() + vPos, video.sizes[v], 1, video.keys[v]);
        vPos += video.sizes[v];
        for (; a < audio.sizes.size() && a < (v + 1) * audioPerFrame; ++a) {
            writer.AddSample(1, audio.bytes.data() + aPos, audio.sizes[a], 1024, false);
            aPos += audio.sizes[a];
        }
    }
    for (; a < audio.sizes.size(); ++a) {
        writer.AddSample(1, audio.bytes.data() + aPos, audio.sizes[a], 1024, false);
        aPos += audio.sizes[a];
    }
    if (writer.Finish() != S_OK) {
        std::fprintf(stderr, "the writer failed to finish %s\n", out.c_str());
        std::exit(1);
    }
    return CpuSeconds(RUSAGE_SELF) - start;
}

double WriteFfmpeg(const std::string& input, const std::string& out) {
    const double start = CpuSeconds(RUSAGE_CHILDREN);
    if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input, "-c", "copy", "-f", "mov",
             out}) != 0) {
        std::fprintf(stderr, "the ffmpeg command failed on %s\n", input.c_str());
        std::exit(1);
    }
    return CpuSeconds(RUSAGE_CHILDREN) - start;
}

}  // namespace

int main(int argc, char** argv) {
    std::string writeOnce;
    if (argc > 2 && std::string(argv[1]) == "--write") {
        writeOnce = argv[2];
        argv += 2;
        argc -= 2;
    }
    const std::string dir = argc > 1 ? argv[1] : ZEP_BENCH_DIR "/writing";
    if (writeOnce.empty() && Run({"bash", ZEP_BENCH_SOURCE "/make_input.sh", dir}) != 0) {
        std::fprintf(stderr, "cannot make the recorded streams in %s\n", dir.c_str());
        return 1;
    }
    Stream video, audio;
    if (!Load(dir, "video", video) || !Load(dir, "audio", audio)) {
        std::fprintf(stderr, "the recorded streams in %s do not match their lists\n", dir.c_str());
        return 1;
    }
    zep::MovieFile source;
    if (FAILED(source.Open((dir + "/input.mov").c_str())) || source.TrackCount() < 2) {
        std::fprintf(stderr, "cannot read %s/input.mov\n", dir.c_str());
        return 1;
    }
    zep::VideoFormat vf = source.Tracks()[0].videoFormat;
    vf.frameRate = 25;
    zep::WaveFormat wf = source.Tracks()[1].waveFormat;
    source.Close();
    const std::size_t samples = std::min<std::size_t>(video.sizes.size(), 10000);
    video.sizes.resize(samples);

    if (!writeOnce.empty()) {
        WriteOurs(writeOnce, video, audio, vf, wf);
        return 0;
    }
    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        ours = std::min(ours, WriteOurs(dir + "/ours.mov", video, audio, vf, wf));
        theirs = std::min(theirs, WriteFfmpeg(dir + "/input.mov", dir + "/ffmpeg.mov"));
    }
    std::printf("writing %zu video and %zu AAC samples, best of %d runs (CPU seconds)\n", samples,
                audio.sizes.size(), kRuns);
    std::printf("  ours   %.4f\n  ffmpeg %.4f  (ffmpeg -i input.mov -c copy -f mov)\n", ours,
                theirs);
    std::printf("  ratio ours/ffmpeg %.3f (goal <= 0.5)\n", ours / theirs);
    // The row of scripts/bench's table.
    std::printf(
        "BENCH writing;10,000 MPEG-4 + AAC samples written and finished;%.1f;ffmpeg -c copy "
        "-f mov (CPU);%.1f;ms;0.5\n",
        ours * 1000, theirs * 1000);
    return 0;
}
