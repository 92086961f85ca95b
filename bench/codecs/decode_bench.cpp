// Decoding speed of VideoCodecComponent against the ffmpeg command on the same MPEG-4 640x480
// stream: ours decodes every frame into a new 4 x 640 x 480 picture array (bottom row first),
// ffmpeg decodes and converts to BGRA into a pipe that this program drains. Each side runs several
// times; the best time of each and their ratio (ours / ffmpeg, the goal is at most 1.0) are
// printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec_components.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "platform/variant.h"
#include "platform/win32.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Cuts an MPEG-4 elementary stream into pieces that each hold one coded picture (start code B6)
// together with the headers before it. With the codes B0 B5 20 B6 B6 B3 B6 the pieces are B0 B5 20
// B6, then B6, then B3 B6.
std::vector<Bytes> SplitFrames(const Bytes& s) {
    std::vector<Bytes> frames;
    std::size_t start = 0;
    bool sawVop = false;
    // Written as an addition because size() - 4 would wrap round for a stream shorter than four
    // bytes; here such a stream gives no iterations.
    for (std::size_t i = 0; i + 4 <= s.size(); ++i) {
        if (s[i] || s[i + 1] || s[i + 2] != 1) continue;
        std::uint8_t code = s[i + 3];
        bool header = code == 0xB0 || code == 0xB5 || code <= 0x2F || code == 0xB3;
        // A piece ends only once it has its picture, which keeps a run of headers together with
        // the picture after them. Other start codes never cut and stay inside the current piece.
        if ((header || code == 0xB6) && sawVop) {
            frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(start),
                                s.begin() + static_cast<std::ptrdiff_t>(i));
            start = i;
            sawVop = false;
        }
        // Comes after the cut, because the B6 that closes one piece is also the picture of the
        // next.
        if (code == 0xB6) sawVop = true;
    }
    // No start code follows the last picture, so its piece is closed here. Headers at the end with
    // no picture after them are dropped.
    if (sawVop) frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(start), s.end());
    return frames;
}

// Times one pass over all inputs with a new component. Creating and configuring it stays outside
// the clock; StartDecoding and StopDecoding are inside.
double OursSeconds(const std::vector<zep::SafeArrayPtr>& inputs, std::size_t& pictures) {
    zep::ComPtr<zep::codecs::VideoCodecComponent> video;
    if (FAILED(CoCreateInstance(zep::codecs::CLSID_VideoCodecComponent, nullptr,
                                CLSCTX_INPROC_SERVER, zep::codecs::IID_VideoCodecComponent,
                                video.PutVoid()))) {
        std::fprintf(stderr, "the video codec component cannot be created\n");
        std::exit(1);
    }
    zep::Bstr name(OLESTR("CodecType"));
    zep::Variant two(2);
    video->SetParameter(name.Get(), two);
    auto start = Clock::now();
    video->StartDecoding();
    pictures = 0;
    for (const zep::SafeArrayPtr& in : inputs) {
        zep::SafeArrayPtr out;
        video->Decode(in.Get(), out.Put());
        // Counts only outputs of 1,228,800 elements, a full 640x480 picture of 4 bytes per pixel.
        // This count is how main notices a failed decode, as the result of Decode is not looked
        // at.
        if (zep::SafeArrayElementCount(out.Get()) == 640u * 480u * 4u) ++pictures;
    }
    video->StopDecoding();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times the whole command, from starting the process to its exit, including the transfer through
// the pipe.
double FfmpegSeconds(const std::string& path, std::size_t& bytes) {
    std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt bgra -";
    auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    // 1 MiB is less than one picture (1,228,800 bytes), so reads do not line up with pictures;
    // only the total is kept.
    static std::vector<char> buffer(1 << 20);
    bytes = 0;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        bytes += n;
    // Waits for the command to end, so its exit falls within the measured time.
    pclose(pipe);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : std::string(ZEP_BENCH_DIR) + "/bench_640x480.m4v";
    // Only the default stream is generated, and only when it cannot be opened, so later runs reuse
    // it. It holds 20 s at 25 pictures per second, which is 500 pictures.
    if (argc <= 1) {
        std::ifstream probe(path);
        if (!probe) {
            std::string make =
                "mkdir -p '" ZEP_BENCH_DIR
                "' && ffmpeg -v error -nostdin -y -f lavfi -i "
                "testsrc2=size=640x480:rate=25 -t 20 -c:v mpeg4 -q:v 3 -g 25 -f m4v '" +
                path + "'";
            if (std::system(make.c_str()) != 0) return 1;
        }
    }
    std::ifstream in(path, std::ios::binary);
    Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> frames = SplitFrames(stream);
    if (frames.empty()) {
        std::fprintf(stderr, "no MPEG-4 frames in %s\n", path.c_str());
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    std::vector<zep::SafeArrayPtr> inputs;
    for (const Bytes& f : frames) {
        // The arrays are filled before any timing, so copying the stream into them does not count
        // against our side.
        zep::SafeArrayPtr a(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(f.size())));
        zep::SafeArrayData data(a.Get());
        std::copy(f.begin(), f.end(), data.As<std::uint8_t>());
        inputs.push_back(std::move(a));
    }
    const int runs = 5;
    double ours = 1e9, theirs = 1e9;
    std::size_t pictures = 0, bytes = 0;
    // The two sides alternate, so a slow spell of the machine is less likely to fall on one side
    // alone. The minimum keeps the least disturbed run of each.
    for (int r = 0; r < runs; ++r) {
        ours = std::min(ours, OursSeconds(inputs, pictures));
        theirs = std::min(theirs, FfmpegSeconds(path, bytes));
    }
    std::printf("stream: %s, %zu frames of 640x480\n", path.c_str(), frames.size());
    std::printf("ours:   %.3f s for %zu pictures (%.2f ms per frame)\n", ours, pictures,
                1000 * ours / frames.size());
    std::printf("ffmpeg: %.3f s for %zu pictures (%.2f ms per frame)\n", theirs,
                bytes / (640 * 480 * 4), 1000 * theirs / frames.size());
    std::printf("ratio ours/ffmpeg: %.3f (goal <= 1.0)\n", ours / theirs);
    // The row of scripts/bench's table.
    std::printf(
        "BENCH decode;MPEG-4 640x480 to BGRA, %zu frames;%.1f;ffmpeg -f rawvideo;%.1f;ms;1.0\n",
        frames.size(), ours * 1000, theirs * 1000);
    CoUninitialize();
    // The count comes from the last run, since each run resets it. A missing picture makes the
    // exit status 1; a ratio above the goal does not.
    return pictures == frames.size() ? 0 : 1;
}
