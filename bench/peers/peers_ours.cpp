// Our side of the peers benchmark (peers_bench drives it): one operation of a host on the
// QuickTimeFile component, in process, timed from the object's creation to the last picture or
// sample delivered, RUNS times over; each run prints "time SECONDS", and the pictures or sound of
// the last run go to OUT for the benchmark's exactness check (written after the timing).
//   peers_ours first MOVIE RUNS OUT                open, first picture (prints "frame N": its
//   number) peers_ours sequential MOVIE RUNS OUT COUNT W H SAMPLE...
//                                                  COUNT pictures from the start (W H: the host
//                                                  size, 0 0 the track's; bilinear when given), the
//                                                  pictures numbered SAMPLE (0 = the first read)
//                                                  kept
//   peers_ours seek MOVIE RUNS OUT FRAME...         one picture of each frame, through SeekToFrame
//                                                  (to the frame before for MPEG-4 Video, whose
//                                                  next picture after SeekToFrame(f) is f + 1)
//   peers_ours audio MOVIE RUNS OUT SECONDS RATE CHANNELS
//                                                  that much sound as 16-bit samples
//   peers_ours write PICTURES RUNS OUT COUNT W H    a movie of COUNT pictures (MPEG-4 Video, the
//                                                  second-best quality, 25 fps) from the 32-bit
//                                                  top-down pictures of the file PICTURES, cycled
// Pictures are written as the component delivers them: 4 bytes a pixel, the bottom row first.
// Builds for Windows too, for the same figures under Wine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "peers_ours: %s %s\n", what, detail.c_str());
    std::exit(1);
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

zep::ComPtr<zep::IQuickTimeFile> Create() {
    zep::ComPtr<zep::IQuickTimeFile> file;
    if (FAILED(zep::CreateQuickTimeFile(nullptr, zep::kIidIQuickTimeFile, file.PutVoid())))
        Fail("the component cannot be created");
    return file;
}

zep::ComPtr<zep::IQuickTimeFile> Open(const std::string& movie) {
    zep::ComPtr<zep::IQuickTimeFile> file = Create();
    zep::Bstr name = zep::Bstr::FromUtf8(movie);
    if (FAILED(file->OpenFile(name.Get()))) Fail("the component does not open", movie);
    return file;
}

// A host picture array of 4 x width x height bytes and its bytes.
struct Picture {
    zep::SafeArrayPtr array;
    LONG width = 0;
    LONG height = 0;

    Picture(LONG w, LONG h) : width(w), height(h) {
        SAFEARRAYBOUND bounds[3] = {{4, 0}, {static_cast<ULONG>(w), 0}, {static_cast<ULONG>(h), 0}};
        array = zep::SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
        if (!array.Get()) Fail("no picture array");
    }
    BYTE* Host() { return reinterpret_cast<BYTE*>(array.Get()); }
    const char* Bytes() const { return static_cast<const char*>(array.Get()->pvData); }
    std::size_t Size() const { return static_cast<std::size_t>(width) * height * 4; }
};

void Read(zep::IQuickTimeFile* file, Picture& picture) {
    VARIANT_BOOL delivered = VARIANT_FALSE;
    if (FAILED(file->ReadVideoFast(picture.Host(), &delivered)) || !delivered)
        Fail("no picture delivered");
}

void TrackSize(zep::IQuickTimeFile* file, LONG& width, LONG& height) {
    file->get_videoWidth(&width);
    file->get_videoHeight(&height);
}

void Save(const std::string& out, const std::vector<char>& bytes) {
    std::ofstream(out, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Append(std::vector<char>& bytes, const Picture& picture) {
    bytes.insert(bytes.end(), picture.Bytes(), picture.Bytes() + picture.Size());
}

int First(const std::string& movie, int runs, const std::string& out) {
    std::vector<char> kept;
    LONG frame = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        zep::ComPtr<zep::IQuickTimeFile> file = Open(movie);
        LONG width = 0, height = 0;
        TrackSize(file.Get(), width, height);
        file->get_videoCurrentFrame(&frame);
        Picture picture(width, height);
        Read(file.Get(), picture);
        const double seconds = Since(start);
        std::printf("time %.6f\n", seconds);
        kept.clear();
        Append(kept, picture);
    }
    std::printf("frame %ld\n", static_cast<long>(frame));
    Save(out, kept);
    return 0;
}

int Sequential(const std::string& movie, int runs, const std::string& out, int count, LONG w,
               LONG h, const std::vector<int>& samples) {
    std::vector<char> kept;
    LONG first = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        zep::ComPtr<zep::IQuickTimeFile> file = Open(movie);
        LONG width = w, height = h;
        if (w == 0) {
            TrackSize(file.Get(), width, height);
        } else {
            double rate = 0;
            file->get_videoFrameRate(&rate);
            file->SetVideoArrayFormat(width, height, rate);
            file->put_ResizingMode(1);
        }
        file->get_videoCurrentFrame(&first);
        Picture picture(width, height);
        std::vector<Picture> samplePictures;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samplePictures.emplace_back(width, height);
        for (int i = 0; i < count; ++i) {
            Read(file.Get(), picture);
            for (std::size_t s = 0; s < samples.size(); ++s)
                if (samples[s] == i)
                    std::memcpy(samplePictures[s].array.Get()->pvData, picture.Bytes(),
                                picture.Size());
        }
        const double seconds = Since(start);
        std::printf("time %.6f\n", seconds);
        kept.clear();
        for (const Picture& p : samplePictures)
            Append(kept, p);
    }
    std::printf("frame %ld\n", static_cast<long>(first));
    Save(out, kept);
    return 0;
}

int Seek(const std::string& movie, int runs, const std::string& out,
         const std::vector<int>& frames) {
    std::vector<char> kept;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        zep::ComPtr<zep::IQuickTimeFile> file = Open(movie);
        LONG width = 0, height = 0;
        TrackSize(file.Get(), width, height);
        // Where the cursor stands after opening is how far ahead of a seek's frame the next
        // picture is (1 for MPEG-4 Video, whose decoder set-up reads the first frame).
        LONG ahead = 0;
        file->get_videoCurrentFrame(&ahead);
        // The host keeps each picture it asked for, in an array of its own (as PyAV and OpenCV
        // hand out a new array for each picture).
        std::vector<Picture> pictures;
        pictures.reserve(frames.size());
        for (int frame : frames) {
            if (FAILED(file->SeekToFrame(std::max<LONG>(frame - ahead, 0))))
                Fail("SeekToFrame fails at", std::to_string(frame));
            pictures.emplace_back(width, height);
            Read(file.Get(), pictures.back());
        }
        const double seconds = Since(start);
        std::printf("time %.6f\n", seconds);
        kept.clear();
        for (const Picture& p : pictures)
            Append(kept, p);
    }
    Save(out, kept);
    return 0;
}

int Audio(const std::string& movie, int runs, const std::string& out, double seconds, LONG rate,
          LONG channels) {
    std::vector<char> kept;
    const LONG wanted = static_cast<LONG>(seconds * rate + 0.5);
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        zep::ComPtr<zep::IQuickTimeFile> file = Open(movie);
        file->put_hasVideo(VARIANT_FALSE);
        if (FAILED(file->SetAudioArrayFormat(rate, channels))) Fail("SetAudioArrayFormat fails");
        std::vector<char> sound;
        for (LONG got = 0; got < wanted;) {
            zep::SafeArrayPtr block;
            if (FAILED(file->ReadAudio(wanted - got, block.Put())) || !block.Get()) break;
            const LONG values = static_cast<LONG>(zep::SafeArrayElementCount(block.Get()));
            if (values == 0) break;
            const char* data = static_cast<const char*>(block.Get()->pvData);
            sound.insert(sound.end(), data, data + values * 2);
            got += values / channels;
        }
        std::printf("time %.6f\n", Since(start));
        kept.swap(sound);
    }
    Save(out, kept);
    return 0;
}

int Write(const std::string& source, LONG width, LONG height, int runs, const std::string& out,
          int count) {
    // The pictures, turned bottom row first as a host hands them over, before any timing.
    std::ifstream in(source, std::ios::binary);
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    std::vector<Picture> pictures;
    std::vector<char> row(size);
    while (in.read(row.data(), static_cast<std::streamsize>(size))) {
        pictures.emplace_back(width, height);
        char* to = static_cast<char*>(pictures.back().array.Get()->pvData);
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        for (LONG y = 0; y < height; ++y)
            std::memcpy(to + (height - 1 - y) * stride, row.data() + y * stride, stride);
    }
    if (pictures.empty()) Fail("no pictures in", source);
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        zep::ComPtr<zep::IQuickTimeFile> file = Create();
        file->put_hasVideo(VARIANT_TRUE);
        file->put_hasAudio(VARIANT_FALSE);
        if (FAILED(file->SetQTVideoFormat(width, height, 25.0, 3))) Fail("SetQTVideoFormat fails");
        zep::Bstr name = zep::Bstr::FromUtf8(out);
        if (FAILED(file->CreateFile(name.Get()))) Fail("CreateFile fails on", out);
        for (int i = 0; i < count; ++i)
            if (FAILED(file->WriteVideoFast(pictures[i % pictures.size()].Host())))
                Fail("WriteVideoFast fails");
        if (FAILED(file->CloseFile())) Fail("CloseFile fails");
        file.Reset();
        std::printf("time %.6f\n", Since(start));
    }
    return 0;
}

std::vector<int> Numbers(char** from, char** to) {
    std::vector<int> numbers;
    for (; from < to; ++from)
        numbers.push_back(std::atoi(*from));
    return numbers;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: peers_ours first|sequential|seek|audio MOVIE RUNS OUT ... | "
                     "write PICTURES RUNS OUT COUNT W H\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const std::string command = argv[1];
    int status = 2;
    if (command == "write" && argc == 8) {
        status = Write(argv[2], std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[3]), argv[4],
                       std::atoi(argv[5]));
    } else {
        const std::string movie = argv[2];
        const int runs = std::max(1, std::atoi(argv[3]));
        const std::string out = argv[4];
        if (command == "first") {
            status = First(movie, runs, out);
        } else if (command == "sequential" && argc >= 8) {
            status = Sequential(movie, runs, out, std::atoi(argv[5]), std::atoi(argv[6]),
                                std::atoi(argv[7]), Numbers(argv + 8, argv + argc));
        } else if (command == "seek") {
            status = Seek(movie, runs, out, Numbers(argv + 5, argv + argc));
        } else if (command == "audio" && argc == 8) {
            status =
                Audio(movie, runs, out, std::atof(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
        }
    }
    CoUninitialize();
    return status;
}
