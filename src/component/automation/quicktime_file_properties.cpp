// QuickTimeFile: the audio and video properties (each with its fallback when no track of its kind
// is chosen), the settings and the key-frame methods.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "automation/quicktime_file.h"
#include "component/component_error.h"
#include "reading/timeline_reading.h"

namespace zep {
namespace {

// The low 32 bits of a count, as the interface's 32-bit properties report it.
LONG Low32(std::uint64_t value) {
    // Larger values wrap instead of being capped: 3,000,000,000 reads as -1,294,967,296, and a
    // host can get the count back by treating the LONG as unsigned.
    return static_cast<LONG>(static_cast<std::uint32_t>(value));
}

// ⌊value + 0.5⌋, held within the range of a LONG.
LONG RoundToLong(double value) {
    // Halves go upwards, for negative values too: 2.5 gives 3 and -2.5 gives -2.
    const double rounded = std::floor(value + 0.5);
    // The comparison is negated so that NaN, for which every ordered comparison is false, lands
    // here too and becomes 0. Values below the range, negative infinity included, become the
    // smallest LONG.
    if (!(rounded >= std::numeric_limits<LONG>::min()))
        return std::isnan(rounded) ? 0 : std::numeric_limits<LONG>::min();
    if (rounded > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(rounded);
}

// type_identity_t keeps value out of template deduction, so T comes from the out pointer alone.
// Without it a call such as Answer(value, 0) with a LONG pointer would deduce both long and int
// and not compile.
template <typename T>
HRESULT Answer(T* out, std::type_identity_t<T> value) {
    // The getters rely on this check for a null out pointer; they work out their value first and
    // do not test the pointer themselves.
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// The host receives a BSTR of its own, which it must free, so the stored name can change or go
// away later without affecting it.
HRESULT CopyText(const Bstr& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.Get(), text.Length());
    // SysAllocStringLen returns a non-null BSTR even for empty text, so null here means that
    // memory ran out.
    return *out ? S_OK : RaiseOutOfMemory();
}

}  // namespace

// Audio.

HRESULT QuickTimeFile::get_audioBitrate(LONG* value) {
    const TrackInfo* t = AudioTrack();
    // A duration of 0 would make the division below divide by zero, so it is answered like a
    // missing track.
    if (!t || t->durationMs == 0) return Answer(value, 0);
    const double seconds = static_cast<double>(t->durationMs) / 1000.0;
    // The result is the track's average in bits per second: 480,000 bytes over 30,000 ms is
    // 480,000 * 8 / 30 = 128,000.
    return Answer(value, RoundToLong(static_cast<double>(t->totalMediaBytes) * 8.0 / seconds));
}

HRESULT QuickTimeFile::get_audioFrequency(LONG* value) {
    const TrackInfo* t = AudioTrack();
    // This is the track's stored rate, not the one the host chose with SetAudioArrayFormat.
    // Without a track the answer is 44100, just as the sample size falls back to 16 bits and the
    // channels to 2.
    return Answer(value, t ? static_cast<LONG>(t->waveFormat.samplesPerSec) : 44100);
}

HRESULT QuickTimeFile::get_audioSampleSize(LONG* value) {
    const TrackInfo* t = AudioTrack();
    return Answer(value, t ? static_cast<LONG>(t->waveFormat.bitsPerSample) : 16);
}

HRESULT QuickTimeFile::get_audioChannels(LONG* value) {
    const TrackInfo* t = AudioTrack();
    return Answer(value, t ? static_cast<LONG>(t->waveFormat.channels) : 2);
}

HRESULT QuickTimeFile::get_audioSamplesCount(LONG* value) {
    const ReadingSession* reading = Reading();
    // The signed count goes through an unsigned 64-bit type to suit Low32, which keeps the low 32
    // bits, so long sounds wrap instead of failing.
    return Answer(value,
                  reading ? Low32(static_cast<std::uint64_t>(HostSampleCount(*reading))) : 0);
}

HRESULT QuickTimeFile::get_audioDuration(LONG* value) {
    const ReadingSession* reading = Reading();
    return Answer(value, reading ? Low32(HostAudioDurationMs(*reading)) : 0);
}

HRESULT QuickTimeFile::get_audioFormatTag(LONG* value) {
    const TrackInfo* t = AudioTrack();
    return Answer(value, t ? static_cast<LONG>(t->waveFormat.formatTag) : 0);
}

HRESULT QuickTimeFile::get_audioCodecName(BSTR* value) {
    // The name was stored when the movie was opened, so no track is consulted. After CloseMovie it
    // is empty, and the host gets an empty string.
    return MemberBarrier([&] { return CopyText(state_.audioCodecName, value); });
}

HRESULT QuickTimeFile::get_audioCurrentTime(LONG* value) {
    const ReadingSession* reading = Reading();
    return Answer(value, reading ? Low32(HostAudioTimeMs(*reading)) : 0);
}

HRESULT QuickTimeFile::get_audioCurrentSample(LONG* value) {
    const ReadingSession* reading = Reading();
    return Answer(value,
                  reading ? Low32(static_cast<std::uint64_t>(HostSamplePosition(*reading))) : 0);
}

// Video. Without a video track, the picture size, depth and rate are those of the writing format
// SetQTVideoFormat chose; while reading, the picture size is the size the pictures decode to, and
// a movie open for its sound alone has none (0).

HRESULT QuickTimeFile::get_videoDuration(LONG* value) {
    const ReadingSession* reading = Reading();
    return Answer(value, reading ? Low32(HostVideoDurationMs(*reading)) : 0);
}

HRESULT QuickTimeFile::get_videoFramesCount(LONG* value) {
    const ReadingSession* reading = Reading();
    return Answer(value, reading ? Low32(static_cast<std::uint64_t>(HostFrameCount(*reading))) : 0);
}

HRESULT QuickTimeFile::get_videoWidth(LONG* value) {
    const ReadingSession* reading = Reading();
    // The size is the one OpenMovie took for hostWidth, so it reflects a turn applied through
    // AutoRotate. The writing format is used only when no movie is open for reading.
    if (reading)
        return Answer(value, VideoTrack() ? static_cast<LONG>(reading->ShownSize().width) : 0);
    return Answer(value, static_cast<LONG>(state_.writingFormat.width));
}

HRESULT QuickTimeFile::get_videoHeight(LONG* value) {
    const ReadingSession* reading = Reading();
    if (reading)
        return Answer(value, VideoTrack() ? static_cast<LONG>(reading->ShownSize().height) : 0);
    return Answer(value, static_cast<LONG>(state_.writingFormat.height));
}

HRESULT QuickTimeFile::get_videoDepth(LONG* value) {
    const TrackInfo* t = VideoTrack();
    // Both tests are needed: a missing track means 0 while a movie is being read, but otherwise
    // the depth comes from the writing format.
    if (!t && Reading()) return Answer(value, 0);
    return Answer(value, static_cast<LONG>(t ? t->videoFormat.depth : state_.writingFormat.depth));
}

HRESULT QuickTimeFile::get_videoBitrate(LONG* value) {
    const TrackInfo* t = VideoTrack();
    if (!t || t->durationMs == 0) return Answer(value, 0);
    const double seconds = static_cast<double>(t->durationMs) / 1000.0;
    // Unlike get_audioBitrate, this answers in thousands of bits per second, since 0.008 is 8 bits
    // divided by 1000: 2,500,000 bytes over 10,000 ms is 250,000 bytes per second, which gives
    // 2000.
    return Answer(value, RoundToLong(static_cast<double>(t->totalMediaBytes) / seconds * 0.008));
}

HRESULT QuickTimeFile::get_videoCurrentTime(LONG* value) {
    const ReadingSession* reading = Reading();
    return Answer(value, reading ? Low32(HostVideoTimeMs(*reading)) : 0);
}

HRESULT QuickTimeFile::get_videoCurrentFrame(LONG* value) {
    // The frame the next picture shows (samples whose pictures the decoder still holds do not
    // count).
    const ReadingSession* reading = Reading();
    const std::int64_t frame = reading && VideoTrack() ? HostFramePosition(*reading) : 0;
    // A position before the first frame is reported as 0; passed through Low32 it would show as a
    // negative number.
    return Answer(value, frame > 0 ? Low32(static_cast<std::uint64_t>(frame)) : 0);
}

HRESULT QuickTimeFile::get_videoFrameRate(double* value) {
    const TrackInfo* t = VideoTrack();
    // A movie open for its sound alone has no frame rate.
    if (!t && Reading()) return Answer(value, 0.0);
    return Answer(value, t ? t->videoFormat.frameRate : state_.writingFormat.frameRate);
}

HRESULT QuickTimeFile::get_videoCodecName(BSTR* value) {
    return MemberBarrier([&] { return CopyText(state_.videoCodecName, value); });
}

// Settings.

HRESULT QuickTimeFile::get_hasAudio(VARIANT_BOOL* value) {
    return Answer(value, state_.hasAudio);
}

HRESULT QuickTimeFile::put_hasAudio(VARIANT_BOOL value) {
    // Clearing the flag while a movie is open makes ReadAudio return empty arrays and SeekToSample
    // fail, though the audio properties still describe the track. SkipAudio does not look at it.
    state_.hasAudio = value;
    return S_OK;
}

HRESULT QuickTimeFile::get_hasVideo(VARIANT_BOOL* value) {
    return Answer(value, state_.hasVideo);
}

HRESULT QuickTimeFile::put_hasVideo(VARIANT_BOOL value) {
    // The value is stored as given and lasts until the next OpenMovie or CloseMovie overwrites it.
    state_.hasVideo = value;
    return S_OK;
}

HRESULT QuickTimeFile::get_InterleavingRate(LONG* value) {
    return Answer(value, state_.interleavingRate);
}

HRESULT QuickTimeFile::put_InterleavingRate(LONG value) {
    // 7384 is kept only where the QuickTime runtime is available.
    constexpr LONG kQuickTimeRate = 7384;
    // A negative rate is stored as 0, which turns interleaving off in ReadAudio, where only a rate
    // above 0 replaces the host's sample count.
    if (value < 0)
        state_.interleavingRate = 0;
    else if (value == kQuickTimeRate)
        state_.interleavingRate = state_.qtBridge.Available() ? kQuickTimeRate : 0;
    else
        state_.interleavingRate = value;
    return S_OK;
}

HRESULT QuickTimeFile::get_ResizingMode(LONG* value) {
    return Answer(value, state_.resizingMode);
}

HRESULT QuickTimeFile::put_ResizingMode(LONG value) {
    // A value outside the known modes is no error: it is moved to the nearer end of the range, and
    // S_OK is returned. The choice lasts until CloseMovie, which OpenMovie also calls first.
    state_.resizingMode = std::clamp<LONG>(value, qtResizeNearest, qtResizeBilinear);
    return S_OK;
}

// Key frames: the video track's sync samples, 1-based sample numbers as stored.

HRESULT QuickTimeFile::GetKeyFrameCount(LONG* count) {
    const ReadingSession* reading = Reading();
    return Answer(count, reading ? Low32(HostKeyFrameCount(*reading)) : 0);
}

HRESULT QuickTimeFile::GetKeyFrameNum(LONG keyFrameIndex, LONG* frame) {
    const ReadingSession* reading = Reading();
    return Answer(frame,
                  reading ? static_cast<LONG>(HostKeyFrameNumber(*reading, keyFrameIndex)) : 0);
}

HRESULT QuickTimeFile::IsKeyFrame(LONG nFrame, VARIANT_BOOL* result) {
    const ReadingSession* reading = Reading();
    // With no movie being read, the test stops at the null session and every frame number is
    // answered with false.
    const bool key = reading && IsHostKeyFrame(*reading, nFrame);
    return Answer(result, static_cast<VARIANT_BOOL>(key ? 1 : 0));
}

}  // namespace zep
