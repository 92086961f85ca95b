// zepqt audio: the decoded sound of a movie as a 16-bit PCM WAV file, at the track's format or the
// rate and channel count asked for.
#include <cstdio>
#include <cstring>
#include <memory>

#include "command.h"
#include "frame_reader.h"
#include "movie_host.h"
#include "options.h"
#include "platform/safe_array.h"
#include "progress.h"

namespace zep::tool {
namespace {

// Stores the lowest byte first by shifting, so the result does not depend on the byte order of the
// machine. With 4 bytes, 44100 (0xAC44) becomes 44 AC 00 00. Bytes of value above the count are
// dropped, and at must have room for the count.
void PutLittle(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 44-byte header of a PCM WAV file holding dataBytes bytes.
void WaveHeader(std::uint8_t header[44], std::uint32_t rate, std::uint16_t channels,
                std::uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the 8 bytes of the tag and the size itself: 44 - 8 = 36 header
    // bytes, then the samples.
    PutLittle(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    // The format fields that follow take 16 bytes, and format tag 1 means plain PCM.
    PutLittle(header + 16, 16, 4);
    PutLittle(header + 20, 1, 2);
    PutLittle(header + 22, channels, 2);
    PutLittle(header + 24, rate, 4);
    // Bytes per second, at 2 bytes a sample: 44100 Hz in stereo gives 176400. The next field is
    // the size of one sample frame, 4 bytes in stereo.
    PutLittle(header + 28, rate * channels * 2, 4);
    PutLittle(header + 32, channels * 2u, 2);
    PutLittle(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLittle(header + 40, dataBytes, 4);
}

}  // namespace

// Checks the arguments and opens the movie before it touches the output file. The size of the
// sound is known only after the last block, so a header goes out first to hold the place, the
// samples follow, and the header is then written again over the first.
int RunAudio(const std::vector<std::string>& args) {
    Options options(args, {"out", "rate", "channels"}, {"as-shown"});
    const auto rate = options.Integer("rate", 0, 1000, 384000);
    const auto channels = options.Integer("channels", 0, 1, 8);
    std::string error = options.Error();
    // Each check runs only while error is still empty, so the user sees the first problem found.
    if (error.empty() && options.Positional().size() != 1) error = "give one movie file";
    if (error.empty() && options.Text("out").empty())
        error = "give the output file with --out OUT.wav";
    if (!error.empty()) {
        std::fprintf(stderr, "zepqt audio: %s\n", error.c_str());
        return kExitUsage;
    }
    const std::string movie = options.Positional().front();
    MovieHost host;
    if (!host.Open(movie, options.Has("as-shown"))) {
        std::fprintf(stderr, "zepqt audio: %s: %s\n", movie.c_str(), host.Error().c_str());
        return kExitFailed;
    }
    IQuickTimeFile* file = host.File();
    VARIANT_BOOL hasAudio = VARIANT_FALSE;
    file->get_hasAudio(&hasAudio);
    if (!hasAudio) {
        std::fprintf(stderr, "zepqt audio: %s has no sound\n", movie.c_str());
        return kExitFailed;
    }
    // The track's own value is the fallback, so both numbers describe the samples written,
    // whichever options were given.
    const long outRate = options.Has("rate")
                             ? static_cast<long>(*rate)
                             : LongProperty(file, &IQuickTimeFile::get_audioFrequency);
    const long outChannels = options.Has("channels")
                                 ? static_cast<long>(*channels)
                                 : LongProperty(file, &IQuickTimeFile::get_audioChannels);
    // The call takes both values, so one given alone is paired with the track's other one: --rate
    // 22050 on a stereo track passes 22050 and 2. With neither option the component keeps its own
    // format.
    if ((options.Has("rate") || options.Has("channels")) &&
        FAILED(file->SetAudioArrayFormat(outRate, outChannels))) {
        std::fprintf(stderr, "zepqt audio: the component refuses %ld Hz with %ld channels\n",
                     outRate, outChannels);
        return kExitFailed;
    }

    const std::string out = options.Text("out");
    // The deleter closes the file on every return below. It is not called for a null pointer, so a
    // failed fopen is left to the check after the header is built.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> wav(std::fopen(out.c_str(), "wb"),
                                                        &std::fclose);
    std::uint8_t header[44];
    // A data size of 0 for now; these 44 bytes make the samples start at their final offset.
    WaveHeader(header, static_cast<std::uint32_t>(outRate), static_cast<std::uint16_t>(outChannels),
               0);
    if (!wav || std::fwrite(header, 1, sizeof header, wav.get()) != sizeof header) {
        std::fprintf(stderr, "zepqt audio: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    const long long totalMs = LongProperty(file, &IQuickTimeFile::get_audioDuration);
    Progress progress("audio ms");
    std::uint64_t dataBytes = 0;
    for (;;) {
        SafeArrayPtr block;
        const HRESULT hr = file->ReadAudio(16384, block.Put());
        if (FAILED(hr)) {
            progress.Finish();
            std::fprintf(stderr, "zepqt audio: %s: %s\n", movie.c_str(),
                         hr == static_cast<HRESULT>(0x80040306) ? "Audio format unsupported."
                                                                : "the sound cannot be read");
            return kExitFailed;
        }
        const auto count = static_cast<std::size_t>(SafeArrayElementCount(block.Get()));
        // An empty block marks the end of the sound.
        if (count == 0) break;
        SafeArrayData samples(block.Get());
        // Values in the WAV file are little-endian, as in memory on every system we build for.
        if (std::fwrite(samples.Get(), 2, count, wav.get()) != count) {
            progress.Finish();
            std::fprintf(stderr, "zepqt audio: cannot write %s\n", out.c_str());
            return kExitFailed;
        }
        // count is in 16-bit values over all channels, not in bytes or sample frames.
        dataBytes += count * 2;
        // The header keeps 36 + dataBytes in 32 bits, so reading stops once the total passes
        // 4294901723 bytes. Leaving by break still lets the header be completed for what was
        // written.
        if (dataBytes > 0xFFFFFFFFull - 36 - 65536) {
            progress.Finish();
            std::fprintf(
                stderr, "zepqt audio: the sound is too long for a WAV file; kept the first 4 GB\n");
            break;
        }
        progress.Update(LongProperty(file, &IQuickTimeFile::get_audioCurrentTime), totalMs);
    }
    progress.Finish();
    // A track that announces sound but delivers none (its media missing) is a failure, not an
    // empty success.
    const bool silent =
        dataBytes == 0 && LongProperty(file, &IQuickTimeFile::get_audioSamplesCount) > 0;
    // The same header with the real size, which replaces the first one byte for byte.
    WaveHeader(header, static_cast<std::uint32_t>(outRate), static_cast<std::uint16_t>(outChannels),
               static_cast<std::uint32_t>(dataBytes));
    // The flush brings out a late write error while it can still be reported; the result of the
    // closing fclose is not looked at.
    if (std::fseek(wav.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof header, wav.get()) != sizeof header ||
        std::fflush(wav.get()) != 0) {
        std::fprintf(stderr, "zepqt audio: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    // Tested after the header is done, so even this failure leaves a complete WAV file with no
    // samples.
    if (silent) {
        std::fprintf(stderr, "zepqt audio: %s: no sound could be read\n", movie.c_str());
        return kExitFailed;
    }
    // Bytes to values to sample frames: 176400 bytes in stereo are 88200 values, or 44100 frames.
    std::printf("%s: %llu sample frames, %ld Hz, %ld channels\n", out.c_str(),
                static_cast<unsigned long long>(dataBytes / 2 / outChannels), outRate, outChannels);
    return kExitOk;
}

}  // namespace zep::tool
