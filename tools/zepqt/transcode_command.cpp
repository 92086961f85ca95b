// zepqt transcode: reads a movie through one QuickTimeFile object and writes it again through a
// second one, in the video and audio profiles asked for, pictures and sound interleaved by time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "frame_reader.h"
#include "movie_host.h"
#include "options.h"
#include "platform/safe_array.h"
#include "progress.h"

namespace zep::tool {
namespace {

constexpr long kDefaultVideoProfile = 3;  // MPEG-4 Video, spatial quality 512
constexpr long kDefaultAudioProfile = 9;  // AAC at 128 kbit/s
// Also sets how coarsely the tracks interleave: at 48000 Hz one block is about 85 ms of sound.
constexpr long kAudioBlockFrames = 4096;  // sample frames read per call

// Returns the exit code so that a caller can report and leave in one statement.
int Failed(const char* what, const std::string& detail) {
    std::fprintf(stderr, "zepqt transcode: %s: %s\n", what, detail.c_str());
    return kExitFailed;
}

}  // namespace

int RunTranscode(const std::vector<std::string>& args) {
    Options options(
        args, {"video-profile", "audio-profile", "size", "rate", "audio-rate", "audio-channels"},
        {"no-audio", "no-video", "fast-start", "as-shown"});
    const auto videoProfile = options.Integer("video-profile", kDefaultVideoProfile, 1, 12);
    const auto audioProfile = options.Integer("audio-profile", kDefaultAudioProfile, 1, 15);
    // For the rate, as for the audio rate and channels, the fallback 0 means not given. It cannot
    // be confused with a typed value, since 0 lies outside the accepted range of each.
    const auto rate = options.Positive("rate", 0);
    const auto audioRate = options.Integer("audio-rate", 0, 1000, 384000);
    const auto audioChannels = options.Integer("audio-channels", 0, 1, 8);
    long width = 0;
    long height = 0;
    // Without --size both sides stay 0 here and are taken from the source once it is open.
    const bool sized = options.Has("size") && options.Size("size", width, height);
    std::string error = options.Error();
    if (error.empty() && options.Positional().size() != 2)
        error = "give the movie to read and the movie to write";
    if (error.empty() && options.Has("no-audio") && options.Has("no-video"))
        error = "--no-audio and --no-video leave nothing to write";
    if (!error.empty()) {
        std::fprintf(stderr, "zepqt transcode: %s\n", error.c_str());
        return kExitUsage;
    }
    const std::string in = options.Positional()[0];
    const std::string out = options.Positional()[1];

    MovieHost reader;
    if (!reader.Open(in, options.Has("as-shown"))) return Failed(in.c_str(), reader.Error());
    IQuickTimeFile* source = reader.File();
    // Starts as false, so the movie is treated as silent unless the getter reports sound.
    VARIANT_BOOL sourceAudio = VARIANT_FALSE;
    source->get_hasAudio(&sourceAudio);
    const bool withVideo = !options.Has("no-video");
    const bool withAudio = sourceAudio && !options.Has("no-audio");

    // Needed even when another size is asked for: pictures are read and handed over at the
    // source's size, and the target is told both sizes.
    const long sourceWidth = LongProperty(source, &IQuickTimeFile::get_videoWidth);
    const long sourceHeight = LongProperty(source, &IQuickTimeFile::get_videoHeight);
    const double sourceRate = FrameRate(source);
    if (!sized) {
        width = sourceWidth;
        height = sourceHeight;
    }
    const double outRate = *rate > 0 ? *rate : sourceRate;
    long outAudioRate = *audioRate > 0 ? static_cast<long>(*audioRate)
                                       : LongProperty(source, &IQuickTimeFile::get_audioFrequency);
    long outAudioChannels = *audioChannels > 0
                                ? static_cast<long>(*audioChannels)
                                : LongProperty(source, &IQuickTimeFile::get_audioChannels);
    // The AMR profiles code 8000 Hz mono whatever is asked; the sound is read that way.
    if (*audioProfile >= 13) {
        outAudioRate = 8000;
        outAudioChannels = 1;
    }
    // The source delivers sound at the same rate and channel count that the target is given below.
    // Blocks therefore pass through unchanged, and the loop can measure sound time in output
    // units.
    if (withAudio && FAILED(source->SetAudioArrayFormat(outAudioRate, outAudioChannels)))
        return Failed(in.c_str(), "the sound cannot be read at that format");

    MovieHost writer;
    if (!writer.Create()) return Failed("creating the component", writer.Error());
    IQuickTimeFile* target = writer.File();
    target->put_hasVideo(withVideo ? VARIANT_TRUE : VARIANT_FALSE);
    target->put_hasAudio(withAudio ? VARIANT_TRUE : VARIANT_FALSE);
    if (withVideo && !writer.Check(target->SetQTVideoFormat(width, height, outRate,
                                                            static_cast<LONG>(*videoProfile))))
        return Failed("the video format", writer.Error());
    if (withAudio && !writer.Check(target->SetQTAudioFormat(outAudioRate, outAudioChannels,
                                                            static_cast<LONG>(*audioProfile))))
        return Failed("the audio format", writer.Error());
    if (options.Has("fast-start")) {
        // A boolean variant owns no memory, so it needs no clearing afterwards.
        VARIANT on{};
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        // The temporary made by Text lives until the end of the full expression, so the pointer
        // from Get stays valid during the call.
        if (!writer.Check(target->SetAdditionalParam(MovieHost::Text("FastStart").Get(), on)))
            return Failed("--fast-start", writer.Error());
    }
    // Tracks, formats and FastStart are all set before the file is created, so a refused profile
    // or size is reported before this step.
    if (!writer.Check(target->CreateFile(MovieHost::Text(out).Get())))
        return Failed(out.c_str(), writer.Error());
    // The pictures arrive at the source's rate; the writer converts them to the track's.
    if (withVideo &&
        !writer.Check(target->SetVideoArrayFormat(sourceWidth, sourceHeight, sourceRate)))
        return Failed(out.c_str(), writer.Error());

    FrameReader frames(source, sourceWidth, sourceHeight);
    if (withVideo && !frames.Valid()) return Failed(in.c_str(), "Memory error.");
    const long long totalMs = LongProperty(source, &IQuickTimeFile::get_videoDuration);
    Progress progress("transcoding ms");
    long long picturesRead = 0;
    long long audioValues = 0;
    // A track that is left out counts as finished from the start, which lets the same loop serve
    // movies with one track or two.
    bool videoDone = !withVideo;
    bool audioDone = !withAudio;
    while (!videoDone || !audioDone) {
        // Time already read, counted at the source's rate even when --rate asks for another,
        // because these are source pictures.
        const double videoSeconds = sourceRate > 0 ? picturesRead / sourceRate : 0;
        // audioValues counts the values of all channels together: 96000 values in stereo at 48000
        // Hz are 1 second.
        const double audioSeconds =
            static_cast<double>(audioValues) / outAudioChannels / outAudioRate;
        // Serves the track that is behind, pictures first on a tie, and drains the other once one
        // is done. At 25 frames/s and 48000 Hz the order begins with one picture, one block (0.085
        // s), two pictures (0.04 and 0.08 s), then a block.
        if (!videoDone && (audioDone || videoSeconds <= audioSeconds)) {
            if (!frames.Next()) {
                videoDone = true;
                continue;
            }
            ++picturesRead;
            if (!writer.Check(target->WriteVideoFast(reinterpret_cast<BYTE*>(frames.Array()))))
                return Failed(out.c_str(), writer.Error());
        } else {
            SafeArrayPtr block;
            if (FAILED(source->ReadAudio(kAudioBlockFrames, block.Put())))
                return Failed(in.c_str(), "the sound cannot be read");
            // An empty block marks the end of the sound; continue then lets the remaining pictures
            // run on alone.
            if (SafeArrayElementCount(block.Get()) == 0) {
                audioDone = true;
                continue;
            }
            audioValues += static_cast<long long>(SafeArrayElementCount(block.Get()));
            // WriteAudio wants the address of an array pointer, so it gets that of a local copy
            // and block's own pointer is not exposed.
            SAFEARRAY* samples = block.Get();
            if (!writer.Check(target->WriteAudio(&samples)))
                return Failed(out.c_str(), writer.Error());
        }
        // Shows the track that is further on, using the times from before this step, so the line
        // trails by one picture or block.
        progress.Update(static_cast<long long>(std::max(videoSeconds, audioSeconds) * 1000),
                        totalMs);
    }
    progress.Finish();
    // Checked like the writes, so a failure while finishing the file is reported and the success
    // line is not printed.
    if (!writer.Check(target->CloseFile())) return Failed(out.c_str(), writer.Error());
    // Sound is reported per sample frame: 96000 stereo values print as 48000. Without sound the
    // division is skipped, as the channel count may then be 0.
    std::printf("%s: %lld pictures read, %lld sample frames of sound\n", out.c_str(), picturesRead,
                withAudio ? audioValues / outAudioChannels : 0);
    return kExitOk;
}

}  // namespace zep::tool
