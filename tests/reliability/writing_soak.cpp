// The writing soak: one long movie written through QuickTimeFile as a host writes it, a picture and
// 1/rate seconds of sound at a time (MPEG-4 Video, profile 3, and AAC, profile 9, 44.1 kHz
// stereo), printing the process's resident memory every EVERY frames, then the time taken and the
// file's size. The movie's media go to the file as they come; what stays in memory is the encoder,
// a block of media waiting for the disk and the sample tables. A Linux program;
// scripts/soak-writing runs it and has ffprobe check the movie.
//
//   writing_soak OUT FRAMES [WIDTH HEIGHT RATE EVERY]
#include <chrono>
#include <cstdint>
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
#include "process_figures.h"

namespace {

using namespace zep;
using zep::test::ResidentKiB;

// Picture n: bars that move a pixel a frame over a gradient, with a block of noise that changes
// every frame, so that the encoder has motion and detail to code.
void DrawPicture(std::uint8_t* p, LONG width, LONG height, long n, std::uint32_t& noise) {
    for (LONG y = 0; y < height; ++y) {
        std::uint8_t* row = p + std::size_t(y) * width * 4;
        for (LONG x = 0; x < width; ++x) {
            const long bar = (x + n) / 40 % 8;
            row[4 * x + 0] = static_cast<std::uint8_t>(bar & 1 ? 200 : y / 2);
            row[4 * x + 1] = static_cast<std::uint8_t>(bar & 2 ? 200 : x / 3);
            row[4 * x + 2] = static_cast<std::uint8_t>(bar & 4 ? 200 : (x + y + n) / 4);
            row[4 * x + 3] = 255;
        }
    }
    for (LONG y = height / 3; y < height / 3 + 32 && y < height; ++y) {
        for (LONG x = width / 3; x < width / 3 + 32 && x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            p[(std::size_t(y) * width + x) * 4 + 1] = static_cast<std::uint8_t>(noise);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: writing_soak OUT FRAMES [WIDTH HEIGHT RATE EVERY]\n");
        return 2;
    }
    const std::string out = argv[1];
    const long frames = std::atol(argv[2]);
    const LONG width = argc == 7 ? std::atol(argv[3]) : 640;
    const LONG height = argc == 7 ? std::atol(argv[4]) : 480;
    const double rate = argc == 7 ? std::atof(argv[5]) : 25;
    const long every = argc == 7 ? std::atol(argv[6]) : 5000;
    if (frames < 1 || width < 16 || height < 16 || !(rate > 0) || every < 1) return 2;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        ComPtr<IQuickTimeFile> file;
        if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) {
            std::fprintf(stderr, "writing_soak: no QuickTimeFile\n");
            return 1;
        }
        file->put_hasVideo(VARIANT_TRUE);
        file->put_hasAudio(VARIANT_TRUE);
        constexpr LONG kSampleRate = 44100, kChannels = 2;
        if (file->SetQTVideoFormat(width, height, rate, 3) != S_OK ||
            file->SetQTAudioFormat(kSampleRate, kChannels, 9) != S_OK) {
            std::fprintf(stderr, "writing_soak: the formats are refused\n");
            return 1;
        }
        Bstr name = Bstr::FromUtf8(out);
        std::printf("before CreateFile: %ld KiB resident\n", ResidentKiB());
        if (file->CreateFile(name.Get()) != S_OK) {
            std::fprintf(stderr, "writing_soak: CreateFile %s failed\n", out.c_str());
            return 1;
        }
        SAFEARRAYBOUND bounds[3] = {
            {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
        SafeArrayPtr picture(SafeArrayCreate(VT_UI1, 3, bounds));
        std::uint32_t noise = 2463534242u;
        double soundDue = 0;
        long soundWritten = 0;
        const auto started = std::chrono::steady_clock::now();
        auto seconds = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                .count();
        };
        std::printf("after CreateFile: %ld KiB resident\n", ResidentKiB());
        for (long n = 0; n < frames; ++n) {
            {
                SafeArrayData data(picture.Get());
                DrawPicture(data.As<std::uint8_t>(), width, height, n, noise);
            }
            SAFEARRAY* raw = picture.Get();
            if (file->WriteVideo(&raw) != S_OK) {
                std::fprintf(stderr, "writing_soak: WriteVideo failed at frame %ld\n", n);
                status = 1;
                break;
            }
            // The sound of this frame's time: a tone whose pitch steps every second.
            soundDue += kSampleRate / rate;
            const auto count = static_cast<long>(soundDue) - soundWritten;
            SafeArrayPtr sound(
                SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(count * kChannels)));
            {
                SafeArrayData data(sound.Get());
                auto* s = data.As<std::int16_t>();
                for (long i = 0; i < count; ++i) {
                    const long t = soundWritten + i;
                    const long period = 40 + t / kSampleRate % 20;
                    const auto v = static_cast<std::int16_t>((t % period) * 20000 / period - 10000);
                    s[2 * i] = v;
                    s[2 * i + 1] = static_cast<std::int16_t>(-v);
                }
            }
            soundWritten += count;
            SAFEARRAY* rawSound = sound.Get();
            if (file->WriteAudio(&rawSound) != S_OK) {
                std::fprintf(stderr, "writing_soak: WriteAudio failed at frame %ld\n", n);
                status = 1;
                break;
            }
            if ((n + 1) % every == 0 || n + 1 == frames)
                std::printf("frame %ld: %ld KiB resident, %.1f s\n", n + 1, ResidentKiB(),
                            seconds());
            std::fflush(stdout);
        }
        if (file->CloseFile() != S_OK) {
            std::fprintf(stderr, "writing_soak: CloseFile failed\n");
            status = 1;
        }
        std::error_code error;
        std::printf("closed: %ld KiB resident, %.1f s, %lld bytes, %ld sound samples\n",
                    ResidentKiB(), seconds(),
                    static_cast<long long>(std::filesystem::file_size(out, error)), soundWritten);
    }
    CoUninitialize();
    return status;
}
