// Sample reading: seeking a track's cursor to a frame or an audio sample, the size of the next
// read, and reading bytes across chunks.
//
// Sound tracks with a size table (AAC, MP3, AMR and other packetised codings) position by packets:
// the cursor's audio sample is always that of the packet boundary at or before its byte position,
// found through the size and time-to-sample tables. Tracks of constant-size samples use the packet
// layout of their sample description.
#include <algorithm>

#include "container/checked_math.h"
#include "container/movie_file.h"
#include "movie_reader.h"

namespace zep {
namespace {

std::uint64_t ChunkStart(const TrackInfo& t, std::uint64_t chunk) {
    return t.chunkMap.StartOf(static_cast<std::size_t>(chunk));
}

// Puts the cursor on the byte position inside the concatenated chunks: the first chunk whose end
// lies beyond it, or one past the last chunk.
void Locate(TrackInfo& t, std::uint64_t bytePosition) {
    ReadingCursor& c = t.cursor;
    c.currentChunk = t.chunkMap.ChunkAt(bytePosition);
    c.offsetInChunk =
        c.currentChunk < t.chunkMap.size() ? bytePosition - ChunkStart(t, c.currentChunk) : 0;
    // The sample-to-chunk entry follows the chunk; moving back starts the search over.
    if (c.currentSampleToChunk >= t.sampleToChunk.size() ||
        t.sampleToChunk[static_cast<std::size_t>(c.currentSampleToChunk)].firstChunk >
            c.currentChunk + 1) {
        c.currentSampleToChunk = 0;
    }
    while (c.currentSampleToChunk + 1 < t.sampleToChunk.size() &&
           t.sampleToChunk[static_cast<std::size_t>(c.currentSampleToChunk + 1)].firstChunk <=
               c.currentChunk + 1) {
        ++c.currentSampleToChunk;
    }
}

std::uint64_t TimeOfFrame(const TrackInfo& t, std::uint64_t frame) {
    return MulDiv(MediaUnitsBefore(t, frame), 1000, t.mediaTimeScale);
}

// The first packet (0-based sample of the size table) whose media time is at or after units.
std::uint64_t PacketAtUnits(const TrackInfo& t, std::uint64_t units) {
    const auto& ends = t.timeToSampleUnits;
    const std::size_t j =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), units) - ends.begin());
    if (j >= ends.size()) return t.timeToSampleEnds.empty() ? 0 : t.timeToSampleEnds.back();
    const std::uint64_t before = j > 0 ? ends[j - 1] : 0;
    const std::uint64_t samplesBefore = j > 0 ? t.timeToSampleEnds[j - 1] : 0;
    const std::uint32_t delta = t.timeToSample[j].sampleDelta;
    return samplesBefore + (delta == 0 ? 0 : (units - before) / delta);
}

// The audio sample at which packet starts, at the track's sample rate.
std::uint64_t AudioSampleOfPacket(const TrackInfo& t, std::uint64_t packet) {
    return MulDiv(MediaUnitsBefore(t, packet), t.waveFormat.samplesPerSec, t.mediaTimeScale);
}

// The bytes of one packet of all channels for a track of constant-size samples: the description's
// bytes per frame, or the constant sample size when a version 1 description leaves it 0.
std::uint32_t FrameBytes(const TrackInfo& t) {
    const std::uint32_t stated = t.sampleDescriptions.front().bytesPerFrame;
    return stated != 0 ? stated : t.constantSampleSize;
}

bool PositionsByPacket(const TrackInfo& t) {
    return t.HasSizeTable() && !t.timeToSample.empty();
}

void SetAudioSample(TrackInfo& t, std::uint64_t sample) {
    t.cursor.currentSample = std::min(sample, t.sampleTotal);
    t.cursor.currentTime = MulDiv(t.cursor.currentSample, 1000, t.waveFormat.samplesPerSec);
}

}  // namespace

TrackInfo* MovieFile::ReadableTrack(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return nullptr;
    TrackInfo& t = tracks_[static_cast<std::size_t>(index)];
    return t.sampleTotal == 0 ? nullptr : &t;
}

bool MovieFile::SeekFrame(int track, std::int64_t frame) {
    TrackInfo* t = ReadableTrack(track);
    if (!t) return false;
    const std::uint64_t f =
        frame < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(frame), t->sampleTotal);
    std::uint64_t bytePosition = 0;
    if (t->HasSizeTable()) {
        bytePosition = t->samplePositions.StartOf(t->sampleSizes, f);
    } else {
        bytePosition = SaturatingMul(f, t->constantSampleSize);
    }
    Locate(*t, bytePosition);
    t->cursor.currentSample = f;
    t->cursor.currentTime = TimeOfFrame(*t, f);
    return true;
}

std::uint64_t MovieFile::FrameTime(int track, std::int64_t frame) const {
    const TrackInfo* t = Track(track);
    if (!t) return 0;
    const std::uint64_t f =
        frame < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(frame), t->sampleTotal);
    return TimeOfFrame(*t, f);
}

bool MovieFile::SeekSample(int track, std::int64_t sample) {
    TrackInfo* t = ReadableTrack(track);
    if (!t) return false;
    const std::uint64_t s =
        sample < 0 ? 0
                   : std::min<std::uint64_t>(static_cast<std::uint64_t>(sample), t->sampleTotal);
    if (PositionsByPacket(*t)) {
        const std::uint64_t units = MulDiv(s, t->mediaTimeScale, t->waveFormat.samplesPerSec);
        std::uint64_t packet =
            std::min<std::uint64_t>(PacketAtUnits(*t, units), t->sampleSizes.size());
        // Step back to the packet that holds the sample rather than the one after it.
        while (packet > 0 && AudioSampleOfPacket(*t, packet) > s)
            --packet;
        Locate(*t, t->samplePositions.StartOf(t->sampleSizes, packet));
        SetAudioSample(*t, AudioSampleOfPacket(*t, packet));
        return true;
    }
    const SampleDescription& d = t->sampleDescriptions.front();
    const std::uint64_t bytePosition =
        d.samplesPerPacket == 0 ? 0 : SaturatingMul(s / d.samplesPerPacket, FrameBytes(*t));
    Locate(*t, bytePosition);
    SetAudioSample(*t, s);
    return true;
}

std::uint32_t MovieFile::CurrentChunkSize(int track) const {
    if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size()) return 0;
    const TrackInfo& t = tracks_[static_cast<std::size_t>(track)];
    if (t.sampleTotal == 0 || t.cursor.currentChunk >= t.chunkMap.size()) return 0;
    const ChunkMapEntry chunk = t.chunkMap[static_cast<std::size_t>(t.cursor.currentChunk)];
    const std::uint64_t fileSize = file_.Size();
    const std::uint64_t held = chunk.offset < fileSize ? fileSize - chunk.offset : 0;
    return ClampToU32(std::min<std::uint64_t>(chunk.size, held));
}

std::uint32_t MovieFile::NextReadSize(int track, std::int64_t samplesWanted) {
    TrackInfo* t = ReadableTrack(track);
    if (!t || t->cursor.currentChunk >= t->chunkMap.size()) return 0;
    std::uint64_t size = 0;
    if (t->IsVideo()) {
        if (t->cursor.currentSample >= t->sampleTotal) return 0;
        size = t->SampleSize(t->cursor.currentSample);
    } else if (samplesWanted > 0 && PositionsByPacket(*t)) {
        // Whole packets from the cursor on, as many as cover the samples wanted (at least one).
        const std::uint64_t at = ChunkStart(*t, t->cursor.currentChunk) + t->cursor.offsetInChunk;
        const std::uint64_t first = t->samplePositions.EndedBy(t->sampleSizes, at);
        const std::uint64_t packets = t->sampleSizes.size();
        if (first < packets) {
            const std::uint64_t startUnits = MediaUnitsBefore(*t, first);
            const std::uint64_t wantedUnits =
                MulDiv(static_cast<std::uint64_t>(samplesWanted), t->mediaTimeScale,
                       t->waveFormat.samplesPerSec);
            std::uint64_t last =
                std::min(PacketAtUnits(*t, SaturatingAdd(startUnits, wantedUnits)), packets);
            if (last > first &&
                MediaUnitsBefore(*t, last) < SaturatingAdd(startUnits, wantedUnits) &&
                last < packets)
                ++last;
            last = std::max(last, first + 1);
            size = t->samplePositions.StartOf(t->sampleSizes, last) - at;
        }
    } else {
        // Whole packets of all channels, so a read never ends inside a sample frame.
        const SampleDescription& d = t->sampleDescriptions.front();
        if (samplesWanted > 0 && d.samplesPerPacket != 0) {
            size = SaturatingMul(static_cast<std::uint64_t>(samplesWanted) / d.samplesPerPacket,
                                 FrameBytes(*t));
        }
        if (size == 0) size = t->chunkMap[static_cast<std::size_t>(t->cursor.currentChunk)].size;
    }
    return HeldFromCursor(*t, size);
}

SoundPacket MovieFile::NextPacket(int track) {
    SoundPacket p;
    TrackInfo* t = ReadableTrack(track);
    if (!t || !t->IsSound() || t->cursor.currentChunk >= t->chunkMap.size()) return p;
    const std::uint64_t at = ChunkStart(*t, t->cursor.currentChunk) + t->cursor.offsetInChunk;
    std::uint64_t size = 0;
    if (t->HasSizeTable()) {
        // The first packet that does not end at or before the cursor: packets of size 0 are passed
        // over.
        const std::uint64_t packet = t->samplePositions.EndedBy(t->sampleSizes, at);
        if (packet >= t->sampleSizes.size()) return p;
        size = t->samplePositions.StartOf(t->sampleSizes, packet + 1) - at;
        p.startSample = AudioSampleOfPacket(*t, packet);
        p.endSample = AudioSampleOfPacket(*t, packet + 1);
        p.last = packet + 1 == t->sampleSizes.size();
    }
    p.size = HeldFromCursor(*t, size);
    return p;
}

std::uint32_t MovieFile::HeldFromCursor(const TrackInfo& t, std::uint64_t size) const {
    // Never more than the file holds from where the next byte lies, so the size can safely size a
    // buffer. A consumed chunk hands over to the next one.
    const std::size_t current = static_cast<std::size_t>(t.cursor.currentChunk);
    const ChunkMapEntry chunk = t.chunkMap[current];
    const std::uint64_t at = t.cursor.offsetInChunk >= chunk.size && current + 1 < t.chunkMap.size()
                                 ? t.chunkMap[current + 1].offset
                                 : chunk.offset + t.cursor.offsetInChunk;
    const std::uint64_t held = at < file_.Size() ? file_.Size() - at : 0;
    return ClampToU32(std::min(size, held));
}

std::uint32_t MovieFile::Read(int track, std::span<std::uint8_t> buffer, std::uint32_t byteCount) {
    TrackInfo* t = ReadableTrack(track);
    if (!t || !file_.IsOpen()) return 0;
    ReadingCursor& c = t->cursor;
    const std::size_t chunks = t->chunkMap.size();
    if (byteCount == 0) {
        if (c.currentChunk >= chunks) return 0;
        const std::uint64_t size = t->chunkMap[static_cast<std::size_t>(c.currentChunk)].size;
        byteCount = size > c.offsetInChunk ? ClampToU32(size - c.offsetInChunk) : 0;
    }
    byteCount = static_cast<std::uint32_t>(std::min<std::size_t>(byteCount, buffer.size()));

    // A read the file fails, or serves short of what it held at opening, moves nothing: the
    // cursor stays where it was (a later read takes the same bytes again) and no bytes count as
    // read, so that no sample is handed on in part and no later one is read from the wrong place.
    const ReadingCursor before = c;
    std::uint32_t done = 0;
    while (done < byteCount && c.currentChunk < chunks) {
        const ChunkMapEntry chunk = t->chunkMap[static_cast<std::size_t>(c.currentChunk)];
        const std::uint64_t remaining =
            chunk.size > c.offsetInChunk ? chunk.size - c.offsetInChunk : 0;
        if (remaining == 0) {
            if (c.currentChunk + 1 >= chunks) break;  // never beyond the last chunk
            ++c.currentChunk;
            c.offsetInChunk = 0;
            continue;  // an empty chunk is passed over the same way
        }
        const auto want =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, byteCount - done));
        std::uint32_t got = 0;
        if (SUCCEEDED(file_.Seek(static_cast<std::int64_t>(chunk.offset + c.offsetInChunk),
                                 FILE_BEGIN))) {
            got = file_.ReadSwapped(buffer.data() + done, want, t->readItemSize);
        }
        if (t->signedBytesToUnsigned) {
            for (std::uint32_t i = 0; i < got; ++i)
                buffer[done + i] ^= 0x80;
        }
        if (got < want && chunk.offset + c.offsetInChunk + got < file_.Size()) {
            c = before;
            return 0;
        }
        c.offsetInChunk += got;
        done += got;
        while (c.currentSampleToChunk + 1 < t->sampleToChunk.size() &&
               t->sampleToChunk[static_cast<std::size_t>(c.currentSampleToChunk + 1)].firstChunk <=
                   c.currentChunk + 1) {
            ++c.currentSampleToChunk;
        }
        if (got < want) break;
    }
    c.bytesRead += done;

    if (t->IsSound()) {
        if (PositionsByPacket(*t)) {
            const std::uint64_t at = c.currentChunk < chunks
                                         ? ChunkStart(*t, c.currentChunk) + c.offsetInChunk
                                         : t->chunkMap.Total();
            // Packets wholly consumed: those whose end is not beyond the cursor.
            const std::uint64_t packets = t->samplePositions.EndedBy(t->sampleSizes, at);
            SetAudioSample(*t, AudioSampleOfPacket(*t, packets));
        } else {
            const SampleDescription& d = t->sampleDescriptions.front();
            const std::uint32_t frameBytes = FrameBytes(*t);
            const std::uint64_t advanced =
                frameBytes == 0 ? 0 : SaturatingMul(d.samplesPerPacket, done) / frameBytes;
            SetAudioSample(*t, SaturatingAdd(c.currentSample, advanced));
        }
        if (c.currentChunk < chunks) {
            const std::uint64_t size = t->chunkMap[static_cast<std::size_t>(c.currentChunk)].size;
            if (c.offsetInChunk >= size && done > 0) {
                c.offsetInChunk -= size;
                ++c.currentChunk;
            }
        }
    } else if (t->IsVideo() && done > 0) {
        c.currentSample = std::min(c.currentSample + 1, t->sampleTotal);
        c.currentTime = TimeOfFrame(*t, c.currentSample);
    }
    return done;
}

std::uint32_t TrackInfo::SampleSize(std::uint64_t index) const {
    if (constantSampleSize != 0) return constantSampleSize;
    return index < sampleSizes.size() ? sampleSizes[static_cast<std::size_t>(index)] : 0;
}

std::uint32_t TrackInfo::SamplesInChunk(std::uint64_t chunk) const {
    if (sampleToChunk.empty()) return 0;
    std::size_t entry = 0;
    while (entry + 1 < sampleToChunk.size() && sampleToChunk[entry + 1].firstChunk <= chunk + 1)
        ++entry;
    return sampleToChunk[entry].samplesPerChunk;
}

}  // namespace zep
