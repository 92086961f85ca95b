// Helpers of the writer tests: synthetic coded frames with real headers, the formats of the
// written codings, recorded sample streams taken from ffmpeg-made movies, and what a written movie
// holds as our reader reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "container/big_endian.h"
#include "container/four_cc.h"
#include "container/movie_file.h"
#include "container/movie_writer.h"
#include "container/wave_format.h"
#include "container_test_support.h"

namespace zep::test {

inline std::string WriterDir() {
    return BuildDir() + "/fixtures/writer";
}
inline std::string WrittenPath(const std::string& name) {
    return WriterDir() + "/" + name;
}

inline WaveFormat Wave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                       std::uint16_t bits, std::vector<std::uint8_t> extra = {}) {
    WaveFormat w;
    w.formatTag = tag;
    w.channels = channels;
    w.samplesPerSec = rate;
    w.bitsPerSample = bits;
    w.blockAlign = static_cast<std::uint16_t>(bits * channels / 8);
    w.avgBytesPerSec = w.blockAlign * rate;
    w.extra = std::move(extra);
    return w;
}

inline VideoFormat Video(const char (&code)[5], std::uint32_t width, std::uint32_t height,
                         double rate) {
    VideoFormat v;
    v.codecCode = FourCC(code);
    v.width = width;
    v.height = height;
    v.depth = 24;
    v.frameRate = rate;
    v.spatialQuality = 512;
    return v;
}

// An ADTS frame (no CRC) around an access unit of n bytes, AAC LC 44100 Hz stereo.
inline Bytes AdtsFrame(std::size_t n, std::uint8_t fill) {
    const std::size_t length = n + 7;
    Bytes f(length, fill);
    f[0] = 0xFF;
    f[1] = 0xF1;
    f[2] = 0x50;
    f[3] = static_cast<std::uint8_t>(0x80 | ((length >> 11) & 3));
    f[4] = static_cast<std::uint8_t>(length >> 3);
    f[5] = static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F);
    f[6] = 0xFC;
    return f;
}

// An AMR narrowband storage frame of the mode (header byte, then the speech bits).
inline Bytes AmrFrame(int mode, std::uint8_t fill) {
    static constexpr int kBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    Bytes f(static_cast<std::size_t>(kBytes[mode]), fill);
    f[0] = static_cast<std::uint8_t>((mode << 3) | 4);
    return f;
}

// An MPEG-1 layer III frame at 128 kbit/s, 44100 Hz (417 bytes, 418 with padding).
inline Bytes Mp3Frame(bool padding, std::uint8_t fill) {
    Bytes f(padding ? 418 : 417, fill);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = static_cast<std::uint8_t>(0x90 | (padding ? 2 : 0));
    f[3] = 0x00;
    return f;
}

// The file offsets of a track's chunks as our reader maps them.
inline std::vector<std::uint64_t> ChunkOffsets(const TrackInfo& t) {
    std::vector<std::uint64_t> offsets;
    for (const ChunkMapEntry& c : t.chunkMap)
        offsets.push_back(c.offset);
    return offsets;
}

// The sample tables of a track read back by our reader.
struct TableCounts {
    std::uint64_t sttsSamples = 0;
    std::uint64_t stszSamples = 0;
    std::uint64_t stscSamples = 0;
};

inline TableCounts CountTables(const TrackInfo& t) {
    TableCounts c;
    for (const auto& e : t.timeToSample)
        c.sttsSamples += e.sampleCount;
    c.stszSamples = t.sampleCount;
    const std::size_t chunks = t.chunkMap.size();
    for (std::size_t i = 0; i < t.sampleToChunk.size(); ++i) {
        const std::size_t first = t.sampleToChunk[i].firstChunk;
        const std::size_t next =
            i + 1 < t.sampleToChunk.size() ? t.sampleToChunk[i + 1].firstChunk : chunks + 1;
        c.stscSamples +=
            static_cast<std::uint64_t>(next - first) * t.sampleToChunk[i].samplesPerChunk;
    }
    return c;
}

// Every byte of a track's media as our reader delivers it: frame after frame, or chunk after
// chunk of sound.
inline Bytes ReadAllMedia(MovieFile& movie, int track) {
    Bytes all;
    if (movie.Track(track)->IsVideo()) {
        movie.SeekFrame(track, 0);
        for (std::uint32_t n; (n = movie.NextReadSize(track, 0)) != 0;) {
            Bytes frame(n);
            if (movie.Read(track, frame, n) != n) break;
            all.insert(all.end(), frame.begin(), frame.end());
        }
        return all;
    }
    movie.SeekSample(track, 0);
    for (int guard = 0; guard < 1000000; ++guard) {
        const std::uint32_t n = movie.CurrentChunkSize(track);
        Bytes chunk(n ? n : 1);
        const std::uint32_t got = movie.Read(track, chunk, 0);
        if (got == 0) break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + got);
    }
    return all;
}

// The positions of the atoms of a type anywhere in a file's bytes (a type preceded by its size).
inline std::vector<std::size_t> FindAtoms(const Bytes& file, const char* type) {
    std::vector<std::size_t> found;
    for (std::size_t i = 4; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, type, 4) == 0) found.push_back(i - 4);
    return found;
}

}  // namespace zep::test
