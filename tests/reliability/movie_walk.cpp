/*
 * Opens one movie through IQuickTimeFile, reads its pictures and sound in bounded passes with
 * seeks and skips between them, and tallies what arrives. WalkMovie sets the order and the helpers
 * do the reading loops. The file object carries its position and output format from step to step,
 * so the track-size pass has to come before SetVideoArrayFormat. Results of seeks and skips are
 * ignored; only the reads after them count.
 */
#include "movie_walk.h"

#include "platform/bstr.h"
#include "platform/safe_array.h"

namespace zep::test {
namespace {

// A failed getter counts as 0, so a movie without a readable width or height skips the track-size
// pass.
LONG Get(IQuickTimeFile* file, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*get)(LONG*)) {
    LONG value = 0;
    if (FAILED((file->*get)(&value))) return 0;
    return value;
}

// Reads up to limit pictures of width x height (the host size); the number delivered.
long ReadFrames(IQuickTimeFile* file, LONG width, LONG height, long limit,
                const WalkLimits& limits) {
    long delivered = 0;
    if (limits.handedOver) {
        for (; delivered < limit; ++delivered) {
            SafeArrayPtr picture;
            // A picture of another size ends the pass uncounted: 81 x 47 must hold 15228 elements.
            if (file->ReadVideo(picture.Put()) != S_OK ||
                SafeArrayElementCount(picture.Get()) != 4ull * width * height)
                break;
        }
        return delivered;
    }
    // The first dimension varies fastest, so the 4 bytes of a pixel lie together. One array serves
    // the whole pass.
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
    if (!array) return 0;
    for (; delivered < limit; ++delivered) {
        VARIANT_BOOL result = VARIANT_FALSE;
        if (file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result) != S_OK ||
            result != 1)
            break;
    }
    return delivered;
}

// Reads sound in pieces of 4096 samples until none comes or limit reads were made; the samples
// delivered, and reads set to the number of reads that delivered some.
long ReadSound(IQuickTimeFile* file, long limit, long& reads) {
    long samples = 0;
    for (reads = 0; reads < limit; ++reads) {
        SafeArrayPtr piece;
        const HRESULT hr = file->ReadAudio(4096, piece.Put());
        const auto n = static_cast<long>(SafeArrayElementCount(piece.Get()));
        // Pieces of 4096, 4096 and 1808 values, then an empty one, give 10000 samples and reads =
        // 3.
        if (FAILED(hr) || n == 0) break;
        samples += n;
    }
    return samples;
}

long ReadSound(IQuickTimeFile* file, long limit) {
    long reads = 0;
    return ReadSound(file, limit, reads);
}

}  // namespace

WalkResult WalkMovie(IQuickTimeFile* file, const std::string& path, const WalkLimits& limits) {
    WalkResult result;
    Bstr name = Bstr::FromUtf8(path);
    result.opened = file->OpenFile(name.Get());
    // After a failed open the other fields keep their defaults, ended = true among them, so check
    // opened first.
    if (FAILED(result.opened)) return result;

    VARIANT_BOOL hasVideo = VARIANT_FALSE, hasAudio = VARIANT_FALSE;
    file->get_hasVideo(&hasVideo);
    file->get_hasAudio(&hasAudio);
    if (hasVideo) {
        const LONG frames = Get(file, &IQuickTimeFile::get_videoFramesCount);
        const LONG width = Get(file, &IQuickTimeFile::get_videoWidth);
        const LONG height = Get(file, &IQuickTimeFile::get_videoHeight);
        result.framesCount = frames;
        // Widened before multiplying: 65536 x 65536 would overflow a 32-bit LONG.
        if (width > 0 && height > 0 &&
            static_cast<long long>(width) * height <= limits.largestPicture) {
            result.trackFrames = ReadFrames(file, width, height, limits.framesPerPass, limits);
            result.frames += result.trackFrames;
            // Reaching the bound counts as not ended, even for a movie of exactly framesPerPass
            // pictures, since no further read is tried.
            if (result.trackFrames == limits.framesPerPass) result.ended = false;
        }
        file->put_ResizingMode(1);
        if (file->SetVideoArrayFormat(81, 47, 12.5) == S_OK) {
            // The pass before stopped at or near its end, so this one starts from the middle.
            file->SeekToFrame(frames / 2);
            const long other = ReadFrames(file, 81, 47, limits.framesPerPass, limits);
            result.frames += other;
            if (other == limits.framesPerPass) result.ended = false;
            // With 10 frames these are 0, 9, 10, 3 and -1; two lie outside the movie on purpose.
            for (LONG frame : {LONG(0), frames - 1, frames, frames / 3, LONG(-1)}) {
                file->SeekToFrame(frame);
                result.frames += ReadFrames(file, 81, 47, 2, limits);
            }
            file->SkipVideo(3);
            result.frames += ReadFrames(file, 81, 47, 1, limits);
            file->SkipVideo(-2);
            result.frames += ReadFrames(file, 81, 47, 1, limits);
        }
        const LONG duration = Get(file, &IQuickTimeFile::get_videoDuration);
        for (LONG time : {duration / 2, duration, LONG(1)}) {
            file->Seek(time);
            result.frames += ReadFrames(file, 81, 47, 1, limits);
        }
    }
    if (hasAudio) {
        file->SeekToSample(0);
        long reads = 0;
        result.samples += ReadSound(file, limits.soundReads, reads);
        if (reads == limits.soundReads) result.ended = false;
        const LONG samples = Get(file, &IQuickTimeFile::get_audioSamplesCount);
        // For 1000 samples: 500, 999 and 1001, the last past the end.
        for (LONG sample : {samples / 2, samples - 1, samples + 1}) {
            file->SeekToSample(sample);
            result.samples += ReadSound(file, 2);
        }
        file->SkipAudio(1000);
        result.samples += ReadSound(file, 1);
        // The sound is read again from its start in the new format, at most 8 pieces, added to the
        // same total.
        if (file->SetAudioArrayFormat(11025, 1) == S_OK) {
            file->SeekToSample(0);
            result.samples += ReadSound(file, 8);
        }
    }
    file->CloseFile();
    return result;
}

}  // namespace zep::test
