// PictureFacts: the turn of a track header's matrix, the "pasp" ratio of a video sample description
// and the first timecode of a "tmcd" track, with the timecode's text.
#include "reading/picture_facts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "container/big_endian.h"
#include "container/four_cc.h"

namespace zep {
namespace {

// The body of the first atom of type among the atoms that fill bytes; false when none lies wholly
// inside them.
bool FindAtom(const std::vector<std::uint8_t>& bytes, const char* type, const std::uint8_t*& body,
              std::size_t& bodySize) {
    const std::size_t size = bytes.size();
    for (std::size_t pos = 0; size - pos >= 8;) {
        const std::uint32_t atomSize = LoadU32(bytes.data() + pos);
        if (atomSize < 8 || atomSize > size - pos) return false;
        if (std::memcmp(bytes.data() + pos + 4, type, 4) == 0) {
            body = bytes.data() + pos + 8;
            bodySize = atomSize - 8;
            return true;
        }
        pos += atomSize;
    }
    return false;
}

double PixelAspectRatio(const TrackInfo& video) {
    if (video.sampleDescriptions.empty()) return 1.0;
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
    if (!FindAtom(video.sampleDescriptions.front().extension, "pasp", body, size) || size < 8)
        return 1.0;
    const std::uint32_t h = LoadU32(body);
    const std::uint32_t v = LoadU32(body + 4);
    return h != 0 && v != 0 ? static_cast<double>(h) / static_cast<double>(v) : 1.0;
}

bool IsTimecodeTrack(const TrackInfo& t) {
    return t.mediaKind == MediaKind::kOther && t.CodecCode() == FourCC("tmcd");
}

// A timecode description after its 16-byte header: reserved (4), flags (4), time scale (4), frame
// duration (4), frames a second (1), reserved (1). The first sample is a 32-bit frame number.
std::string FirstTimecode(MovieFile& movie, const TrackInfo& t) {
    constexpr std::uint32_t kDropFrame = 0x1;
    constexpr std::uint32_t kWrapsAt24Hours = 0x2;
    const std::vector<std::uint8_t>& fields = t.sampleDescriptions.front().extension;
    if (fields.size() < 17 || t.chunkMap.empty()) return {};
    const std::uint32_t flags = LoadU32(fields.data() + 4);
    const std::uint32_t framesPerSecond = fields[16];
    if (framesPerSecond == 0) return {};
    std::uint8_t sample[4] = {};
    std::uint32_t got = 0;
    FileStream& file = movie.File();
    const std::uint64_t at = t.chunkMap[0].offset;
    if (at > static_cast<std::uint64_t>(INT64_MAX) ||
        FAILED(file.Seek(static_cast<std::int64_t>(at), FILE_BEGIN)) ||
        FAILED(file.Read(sample, 4, &got)) || got != 4)
        return {};
    std::uint32_t frame = LoadU32(sample);
    if (flags & kWrapsAt24Hours) {
        // Whole days at the nominal rate (drop-frame days are shorter, but the text wraps alike).
        const std::uint64_t day = std::uint64_t(framesPerSecond) * 86400;
        frame = static_cast<std::uint32_t>(frame % day);
    }
    return TimecodeText(frame, framesPerSecond, (flags & kDropFrame) != 0);
}

}  // namespace

LONG MatrixRotation(const std::int32_t (&matrix)[9]) {
    // x' = a x + c y, y' = b x + d y with y pointing down: the picture's rightward axis turns to
    // (a, b), clockwise by atan2(b, a).
    const double a = matrix[0];
    const double b = matrix[1];
    if (a == 0 && b == 0) return 0;
    const double degrees = std::atan2(b, a) * 180.0 / 3.14159265358979323846;
    const long quarter = std::lround(degrees / 90.0);
    return static_cast<LONG>(((quarter % 4) + 4) % 4 * 90);
}

std::string TimecodeText(std::uint32_t frame, std::uint32_t framesPerSecond, bool dropFrame) {
    std::uint64_t count = frame;
    const std::uint64_t fps = framesPerSecond;
    if (dropFrame && fps >= 30) {
        // Frame numbers dropped at the start of each minute but every tenth: 2 at 30, 4 at 60.
        const std::uint64_t drop = (fps + 14) / 15;
        const std::uint64_t perTenMinutes = fps * 600 - drop * 9;
        const std::uint64_t perMinute = fps * 60 - drop;
        const std::uint64_t tens = count / perTenMinutes;
        const std::uint64_t rest = count % perTenMinutes;
        count += drop * 9 * tens + (rest > drop ? drop * ((rest - drop) / perMinute) : 0);
    } else {
        dropFrame = false;
    }
    const std::uint64_t frames = count % fps;
    const std::uint64_t seconds = count / fps;
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                  dropFrame ? ';' : ':', static_cast<unsigned>(frames));
    return text;
}

PictureFacts ReadPictureFacts(MovieFile& movie, int videoTrack) {
    PictureFacts facts;
    if (const TrackInfo* video = movie.Track(videoTrack)) {
        const std::int32_t(&m)[9] = video->trackHeader.matrix;
        facts.rotation = MatrixRotation(m);
        facts.turn = media::TurnOfMatrix(m[0], m[1], m[3], m[4]);
        facts.pixelAspectRatio = PixelAspectRatio(*video);
    }
    for (const TrackInfo& t : movie.Tracks()) {
        if (t.sampleDescriptions.empty() || !IsTimecodeTrack(t)) continue;
        facts.startTimecode = FirstTimecode(movie, t);
        break;
    }
    return facts;
}

}  // namespace zep
