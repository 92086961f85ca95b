/*
 * Parses the box structure of a movie file and cuts out each track's samples and chunks. Walk
 * descends through the container boxes and gathers the raw sample tables of each track;
 * ReadMovieTracks then combines chunk offsets, sample sizes and samples per chunk to find every
 * sample's bytes in the file. The tables are kept as undecoded box bodies, so their counts are
 * checked against the body's length only when they are read.
 */
#include "movie_samples.h"

#include <cstring>

namespace zep::test {
namespace {

// Reads a big-endian number of up to 8 bytes, the byte order of all box fields; the caller makes
// sure that the bytes exist.
std::uint64_t Be(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct Tables {
    Bytes stsd, stsz, stsc, stco, co64;
    std::string handler;
};

// Visits the boxes in [begin, end) of the file. Table boxes land in t, the innermost enclosing
// track, while finished tracks are appended in file order.
void Walk(const Bytes& f, std::size_t begin, std::size_t end, Tables& t,
          std::vector<Tables>& tracks) {
    for (std::size_t at = begin; at + 8 <= end;) {
        std::uint64_t size = Be(f.data() + at, 4);
        std::size_t header = 8;
        // A 32-bit size of 1 means that a 64-bit size follows the type, which makes the header 16
        // bytes long; a size of 0 means that the box runs to the end of its parent.
        if (size == 1 && at + 16 <= end) {
            size = Be(f.data() + at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // Besides keeping the box inside its parent, this guarantees progress: a size below the
        // header's could leave the position where it is and loop forever.
        if (size < header || size > end - at) return;
        std::string type(f.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         f.begin() + static_cast<std::ptrdiff_t>(at + 8));
        std::size_t body = at + header, bodyEnd = at + static_cast<std::size_t>(size);
        Bytes content(f.begin() + static_cast<std::ptrdiff_t>(body),
                      f.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
        if (type == "moov" || type == "mdia" || type == "minf" || type == "stbl") {
            Walk(f, body, bodyEnd, t, tracks);
        } else if (type == "trak") {
            Tables track;
            Walk(f, body, bodyEnd, track, tracks);
            tracks.push_back(track);
        } else if (type == "hdlr" && content.size() >= 12) {
            // The handler code follows four bytes of version and flags and four more bytes.
            t.handler = std::string(content.begin() + 8, content.begin() + 12);
        } else if (type == "stsd") {
            t.stsd = content;
        } else if (type == "stsz") {
            t.stsz = content;
        } else if (type == "stsc") {
            t.stsc = content;
        } else if (type == "stco") {
            t.stco = content;
        } else if (type == "co64") {
            t.co64 = content;
        }
        at = bodyEnd;
    }
}

}  // namespace

std::vector<MovieTrack> ReadMovieTracks(const Bytes& f) {
    std::vector<Tables> tables;
    Tables top;
    Walk(f, 0, f.size(), top, tables);
    std::vector<MovieTrack> tracks;
    for (const Tables& t : tables) {
        MovieTrack track;
        track.handler = t.handler;
        if (t.stsd.size() >= 16) {
            // The first entry begins after version, flags and entry count, 8 bytes in, and its own
            // size field covers the whole entry.
            std::size_t entry = static_cast<std::size_t>(Be(t.stsd.data() + 8, 4));
            if (entry >= 8 && entry <= t.stsd.size() - 8)
                track.description.assign(t.stsd.begin() + 8,
                                         t.stsd.begin() + 8 + static_cast<std::ptrdiff_t>(entry));
        }
        // Chunk offsets.
        std::vector<std::uint64_t> offsets;
        // The 64-bit offset table takes precedence when present; the two differ only in the entry
        // width.
        const Bytes& co = t.co64.empty() ? t.stco : t.co64;
        int width = t.co64.empty() ? 4 : 8;
        if (co.size() >= 8) {
            std::uint64_t n = Be(co.data() + 4, 4);
            for (std::uint64_t i = 0; i < n && 8 + (i + 1) * width <= co.size(); ++i)
                offsets.push_back(Be(co.data() + 8 + i * width, width));
        }
        // Sample sizes.
        std::vector<std::uint32_t> sizes;
        if (t.stsz.size() >= 12) {
            // A nonzero constant applies to every sample, and then no per-sample table follows the
            // count.
            std::uint32_t constant = static_cast<std::uint32_t>(Be(t.stsz.data() + 4, 4));
            std::uint64_t n = Be(t.stsz.data() + 8, 4);
            for (std::uint64_t i = 0; i < n && (constant || 12 + (i + 1) * 4 <= t.stsz.size()); ++i)
                sizes.push_back(
                    constant ? constant
                             : static_cast<std::uint32_t>(Be(t.stsz.data() + 12 + i * 4, 4)));
        }
        // Samples per chunk.
        std::vector<std::pair<std::uint64_t, std::uint64_t>>
            runs;  // first chunk (1-based), samples
        if (t.stsc.size() >= 8) {
            std::uint64_t n = Be(t.stsc.data() + 4, 4);
            // Entries are 12 bytes: first chunk, samples per chunk and a description index, which
            // is not read.
            for (std::uint64_t i = 0; i < n && 8 + (i + 1) * 12 <= t.stsc.size(); ++i)
                runs.push_back(
                    {Be(t.stsc.data() + 8 + i * 12, 4), Be(t.stsc.data() + 12 + i * 12, 4)});
        }
        std::size_t sample = 0;
        for (std::size_t c = 0; c < offsets.size() && sample < sizes.size(); ++c) {
            std::uint64_t perChunk = 0;
            // A run holds until the next one starts, so the last run not beyond this chunk wins.
            // With runs (1, 3) and (3, 1), chunks 1 and 2 have three samples each and all later
            // ones have one. Chunk numbers start at 1, hence c + 1.
            for (const auto& run : runs)
                if (run.first <= c + 1) perChunk = run.second;
            std::uint64_t at = offsets[c];
            Bytes chunk;
            for (std::uint64_t s = 0; s < perChunk && sample < sizes.size(); ++s, ++sample) {
                // A sample that reaches past the file ends the whole reading: the track in
                // progress is dropped and only the tracks completed before it are returned.
                if (at + sizes[sample] > f.size()) return tracks;
                Bytes bytes(f.begin() + static_cast<std::ptrdiff_t>(at),
                            f.begin() + static_cast<std::ptrdiff_t>(at + sizes[sample]));
                chunk.insert(chunk.end(), bytes.begin(), bytes.end());
                track.samples.push_back(std::move(bytes));
                // Samples lie back to back within a chunk, so each one starts where the previous
                // one ended.
                at += sizes[sample];
            }
            track.chunks.push_back(std::move(chunk));
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace zep::test
