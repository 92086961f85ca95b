/*
 * Takes the format and samples of the first usable video track out of a movie, and builds a small
 * one-track movie from a format and coded frames. Reading loads the whole file, walks the nested
 * atoms through callbacks into one Track per "trak", and then joins the chunk offsets, samples per
 * chunk and sample sizes to cut out the samples. The walk hands out views into the loaded bytes,
 * so those bytes must outlive it; what a Track keeps is copied. Writing works from the inside out,
 * because an atom starts with its own size, and puts the media data first so that the sample
 * offsets are known before the header is built.
 */
#include "movie_samples.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace zep::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Movie files store numbers with the highest byte first, whatever the host does. The caller makes
// sure that four bytes are there.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
// Gives a four-character name the value Be32 reads from a file, so "moov" becomes 0x6D6F6F76 and
// types compare as integers.
std::uint32_t Type(const char* t) {
    return Be32(reinterpret_cast<const std::uint8_t*>(t));
}

// A view that owns nothing; the buffer behind it has to stay alive and unmoved while it is in use.
struct Span {
    const std::uint8_t* data;
    std::size_t size;
};

// Calls visit(type, body) for each atom in span; stops at the first malformed header.
void ForEachAtom(Span span, const std::function<void(std::uint32_t, Span)>& visit) {
    std::size_t pos = 0;
    // pos cannot pass span.size, because the size check below limits each step, so the subtraction
    // does not wrap. Fewer than 8 bytes left over are ignored.
    while (span.size - pos >= 8) {
        std::uint64_t size = Be32(span.data + pos);
        std::uint32_t type = Be32(span.data + pos + 4);
        std::size_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which makes the header
        // 16 bytes. A size of 0 means that the atom runs to the end of the enclosing span.
        if (size == 1) {
            if (span.size - pos < 16) return;
            size = (std::uint64_t(Be32(span.data + pos + 8)) << 32) | Be32(span.data + pos + 12);
            header = 16;
        } else if (size == 0) {
            size = span.size - pos;
        }
        // The size counts the header too. A smaller one, say 4, would make the body length wrap
        // around; a larger one than what is left would reach past the span.
        if (size < header || size > span.size - pos) return;
        visit(type, {span.data + pos + header, static_cast<std::size_t>(size) - header});
        pos += static_cast<std::size_t>(size);
    }
}

struct Track {
    std::uint32_t handler = 0;
    std::uint32_t timeScale = 0;
    Bytes entry;  // first sample description entry, with its 8-byte header
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint64_t> chunkOffsets;
    std::vector<std::array<std::uint32_t, 3>> sampleToChunk;
    std::vector<std::uint32_t> syncSamples;
    // Tells a missing sync-sample table, which makes all samples sync, from one that is present
    // but empty, which makes none sync.
    bool hasSync = false;
    std::uint64_t totalDuration = 0;
    std::uint64_t sttsSamples = 0;
};

// Copies the tables into t without relating them to each other. The bodies start with 4 bytes of
// version and flags. Where a table is read entry by entry, a count that claims more than the body
// holds ends at the last whole entry.
void ReadSampleTable(Span stbl, Track& t) {
    ForEachAtom(stbl, [&](std::uint32_t type, Span b) {
        if (type == Type("stsd") && b.size >= 16) {
            // The first entry follows the version and flags and the entry count. Its size includes
            // its own 8-byte header and must fit in the rest of the body.
            std::uint32_t size = Be32(b.data + 8);
            if (size >= 8 && size <= b.size - 8) t.entry.assign(b.data + 8, b.data + 8 + size);
        } else if (type == Type("stsz") && b.size >= 12) {
            std::uint32_t constant = Be32(b.data + 4), count = Be32(b.data + 8);
            // A constant other than 0 is the size of all samples, and no table follows it.
            if (constant) {
                t.sizes.assign(count, constant);
            } else {
                // With a 20-byte body, the entries at 12 and 16 are read and a third, which would
                // end at 24, is not.
                for (std::uint32_t i = 0; i < count && 12 + 4 * std::size_t(i) + 4 <= b.size; ++i)
                    t.sizes.push_back(Be32(b.data + 12 + 4 * i));
            }
        } else if ((type == Type("stco") || type == Type("co64")) && b.size >= 8) {
            std::size_t width = type == Type("stco") ? 4 : 8;
            std::uint32_t count = Be32(b.data + 4);
            for (std::uint32_t i = 0; i < count && 8 + width * (i + 1) <= b.size; ++i) {
                const std::uint8_t* e = b.data + 8 + width * i;
                t.chunkOffsets.push_back(width == 4 ? Be32(e)
                                                    : (std::uint64_t(Be32(e)) << 32) | Be32(e + 4));
            }
        } else if (type == Type("stsc") && b.size >= 8) {
            std::uint32_t count = Be32(b.data + 4);
            for (std::uint32_t i = 0; i < count && 8 + 12 * std::size_t(i + 1) <= b.size; ++i) {
                const std::uint8_t* e = b.data + 8 + 12 * i;
                // First chunk (counted from 1), samples per chunk, and sample description index.
                t.sampleToChunk.push_back({Be32(e), Be32(e + 4), Be32(e + 8)});
            }
        } else if (type == Type("stss") && b.size >= 8) {
            t.hasSync = true;
            std::uint32_t count = Be32(b.data + 4);
            for (std::uint32_t i = 0; i < count && 8 + 4 * std::size_t(i + 1) <= b.size; ++i)
                t.syncSamples.push_back(Be32(b.data + 8 + 4 * i));
        } else if (type == Type("stts") && b.size >= 8) {
            std::uint32_t count = Be32(b.data + 4);
            for (std::uint32_t i = 0; i < count && 8 + 8 * std::size_t(i + 1) <= b.size; ++i) {
                // Each entry is a run of n samples lasting delta units: 12 samples of 120 add 1440
                // to the duration. Both are 64-bit, so the product does not overflow.
                std::uint64_t n = Be32(b.data + 8 + 8 * i), delta = Be32(b.data + 12 + 8 * i);
                t.sttsSamples += n;
                t.totalDuration += n * delta;
            }
        }
    });
}

// Descends mdia, minf and stbl. The handler is read directly under mdia, so a second "hdlr" inside
// minf does not replace it.
void ReadTrack(Span trak, Track& t) {
    ForEachAtom(trak, [&](std::uint32_t type, Span b) {
        if (type != Type("mdia")) return;
        ForEachAtom(b, [&](std::uint32_t type, Span m) {
            if (type == Type("hdlr") && m.size >= 12) t.handler = Be32(m.data + 8);
            if (type == Type("mdhd") && m.size >= 16)
                t.timeScale = Be32(m.data + (m.data[0] == 1 ? 20 : 12));
            if (type != Type("minf")) return;
            ForEachAtom(m, [&](std::uint32_t type, Span i) {
                if (type == Type("stbl")) ReadSampleTable(i, t);
            });
        });
    });
}

// Appends a Track for each "trak" in file order. For a compressed header it inflates the data and
// calls itself on the result, which is again a "moov" atom.
void ReadMovie(Span file, std::vector<Track>& tracks, Bytes& inflated) {
    ForEachAtom(file, [&](std::uint32_t type, Span moov) {
        if (type != Type("moov")) return;
        ForEachAtom(moov, [&](std::uint32_t type, Span b) {
            if (type == Type("trak")) {
                tracks.emplace_back();
                ReadTrack(b, tracks.back());
            } else if (type == Type("cmov")) {
                ForEachAtom(b, [&](std::uint32_t type, Span c) {
                    if (type != Type("cmvd") || c.size < 4) return;
                    // The first four bytes give the inflated length and the zlib stream follows.
                    // uncompress takes the capacity in size and returns the real length there,
                    // hence the second resize.
                    uLongf size = Be32(c.data);
                    inflated.resize(size);
                    if (uncompress(inflated.data(), &size, c.data + 4,
                                   static_cast<uLong>(c.size - 4)) != Z_OK)
                        return;
                    inflated.resize(size);
                    Bytes inner = inflated;  // parsed from a copy so that inflated stays alive
                    ReadMovie({inner.data(), inner.size()}, tracks, inflated);
                });
            }
        });
    });
}

}  // namespace

// Samples are appended to video, so it should come in empty. When a sample lies beyond the end of
// the file, the ones before it remain in video although the result is false.
bool ReadMovieVideo(const std::string& path, MovieVideo& video, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Track> tracks;
    Bytes inflated;
    ReadMovie({file.data(), file.size()}, tracks, inflated);
    for (const Track& t : tracks) {
        // 86 is the 8-byte entry header plus 78 bytes of fixed video fields, which covers each
        // offset read below; the last one is the two bytes at 84.
        if (t.handler != Type("vide") || t.entry.size() < 86) continue;
        const std::uint8_t* e = t.entry.data();
        VideoFormat& f = video.format;
        f.codecCode = Be32(e + 4);
        f.revisionLevel = Be16(e + 18);
        f.temporalQuality = Be32(e + 24);
        f.spatialQuality = Be32(e + 28);
        f.width = Be16(e + 32);
        f.height = Be16(e + 34);
        // Resolutions are 16.16 fixed point, so 0x00480000 gives 72.
        f.horizontalResolution = Be32(e + 36) >> 16;
        f.verticalResolution = Be32(e + 40) >> 16;
        std::memcpy(f.compressorName, e + 50, 32);
        f.depth = Be16(e + 82);
        f.colorTableId = static_cast<std::int16_t>(Be16(e + 84));
        f.extension.assign(t.entry.begin() + 86, t.entry.end());
        f.extensionSize = static_cast<std::uint32_t>(f.extension.size());
        // The average rate over the track: 12 samples at a time scale of 600 lasting 1440 units
        // give 5 frames per second.
        f.frameRate = t.totalDuration && t.timeScale
                          ? double(t.sttsSamples) * t.timeScale / double(t.totalDuration)
                          : 0;

        // Samples, chunk by chunk.
        std::size_t sample = 0;
        for (std::size_t chunk = 0; chunk < t.chunkOffsets.size() && sample < t.sizes.size();
             ++chunk) {
            // Entries are in chunk order, and each holds until the next one starts, so the last
            // match wins. With {1, 3} and {5, 2}, chunks 1 to 4 hold three samples and later ones
            // two.
            std::uint32_t perChunk = 0;
            for (const auto& s : t.sampleToChunk)
                if (s[0] <= chunk + 1) perChunk = s[1];
            std::uint64_t offset = t.chunkOffsets[chunk];
            for (std::uint32_t i = 0; i < perChunk && sample < t.sizes.size(); ++i, ++sample) {
                std::uint32_t size = t.sizes[sample];
                // Comparing size with what is left, after checking offset, avoids the overflow
                // that offset + size could have.
                if (offset > file.size() || size > file.size() - offset) {
                    error = "sample beyond the end of " + path;
                    return false;
                }
                video.samples.emplace_back(
                    file.begin() + static_cast<std::ptrdiff_t>(offset),
                    file.begin() + static_cast<std::ptrdiff_t>(offset + size));
                offset += size;
            }
        }
        video.sync.assign(video.samples.size(), !t.hasSync);
        // The table counts samples from 1; numbers outside the samples read are ignored.
        for (std::uint32_t s : t.syncSamples)
            if (s >= 1 && s <= video.sync.size()) video.sync[s - 1] = true;
        return true;
    }
    error = "no video track in " + path;
    return false;
}

namespace {

void Put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void PutType(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(t[i]));
}
// Sized once and filled in place: growing an empty vector push by push here makes GCC 12 at -O3
// report a false overflow of the vector's first allocation.
Bytes Atom(const char* type, const Bytes& body) {
    // The size counts the 8 header bytes, so an empty body makes an atom of size 8.
    const std::uint32_t size = static_cast<std::uint32_t>(body.size() + 8);
    Bytes b(size);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
        b[4 + i] = static_cast<std::uint8_t>(type[i]);
    }
    std::copy(body.begin(), body.end(), b.begin() + 8);
    return b;
}
// The parts are copied into the list before the call, so a buffer may be a part of its own
// replacement, as in mvhd = Cat({mvhd, ...}).
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}
// The identity transform: 0x10000 is 1.0 in 16.16 fixed point, and the last element is 1.0 in
// 2.30.
Bytes Matrix() {
    Bytes b;
    const std::uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (std::uint32_t v : m)
        Put32(b, v);
    return b;
}

}  // namespace

bool WriteMovieVideo(const std::string& path, const VideoFormat& format,
                     const std::vector<std::vector<std::uint8_t>>& samples,
                     const std::vector<bool>& key) {
    const std::uint32_t timeScale = 600;
    // Units of 1/600 second per frame, cut to a whole number: 5.0 gives 120, while 4.5 gives 133,
    // slightly faster than asked. Without a rate, 60 makes ten frames per second.
    const std::uint32_t delta =
        format.frameRate > 0 ? static_cast<std::uint32_t>(timeScale / format.frameRate) : 60;
    const std::uint32_t count = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t duration = delta * count;

    Bytes mdatBody;
    std::vector<std::uint32_t> offsets;
    for (const auto& s : samples) {
        // Offsets count from the start of the file, where the 8-byte "mdat" header comes first, so
        // the first sample is at 8. This holds only while "mdat" stays the first atom.
        offsets.push_back(static_cast<std::uint32_t>(8 + mdatBody.size()));
        mdatBody.insert(mdatBody.end(), s.begin(), s.end());
    }

    Bytes mvhd = Zeros(4);
    Put32(mvhd, 0);
    Put32(mvhd, 0);
    Put32(mvhd, timeScale);
    Put32(mvhd, duration);
    Put32(mvhd, 0x10000);
    Put16(mvhd, 0x100);
    mvhd.insert(mvhd.end(), 10, 0);
    mvhd = Cat({mvhd, Matrix(), Zeros(24)});
    // The next free track number, as the one track is number 1.
    Put32(mvhd, 2);

    Bytes tkhd;
    Put32(tkhd, 0x0000000F);
    Put32(tkhd, 0);
    Put32(tkhd, 0);
    Put32(tkhd, 1);
    Put32(tkhd, 0);
    Put32(tkhd, duration);
    tkhd.insert(tkhd.end(), 16, 0);
    tkhd = Cat({tkhd, Matrix()});
    Put32(tkhd, format.width << 16);
    Put32(tkhd, format.height << 16);

    Bytes mdhd = Zeros(4);
    Put32(mdhd, 0);
    Put32(mdhd, 0);
    Put32(mdhd, timeScale);
    Put32(mdhd, duration);
    Put16(mdhd, 0);
    Put16(mdhd, 0);
    // The handler type "vide" lands at offset 8, where ReadTrack looks for it.
    Bytes hdlr = Zeros(4);
    PutType(hdlr, "mhlr");
    PutType(hdlr, "vide");
    hdlr.insert(hdlr.end(), 13, 0);
    Bytes vmhd;
    Put32(vmhd, 1);
    Put16(vmhd, 0x40);
    Put16(vmhd, 0x8000);
    Put16(vmhd, 0x8000);
    Put16(vmhd, 0x8000);
    Bytes dref = Zeros(4);
    Put32(dref, 1);
    // Flag 1 says that the media data is in this same file, so no path follows.
    Bytes url = Zeros(4);
    url[3] = 1;
    dref = Cat({dref, Atom("alis", url)});

    // The 78 fixed bytes after the size and codec code, then the extension. Resolution, depth and
    // colour table are fixed at 72, 24 and -1 and do not follow format.
    Bytes entry;
    entry.insert(entry.end(), 6, 0);
    Put16(entry, 1);
    Put16(entry, 0);
    Put16(entry, 0);
    Put32(entry, 0);
    Put32(entry, format.temporalQuality);
    Put32(entry, format.spatialQuality);
    Put16(entry, static_cast<std::uint16_t>(format.width));
    Put16(entry, static_cast<std::uint16_t>(format.height));
    Put32(entry, 72 << 16);
    Put32(entry, 72 << 16);
    Put32(entry, 0);
    Put16(entry, 1);
    entry.insert(entry.end(), format.compressorName, format.compressorName + 32);
    Put16(entry, 24);
    Put16(entry, 0xFFFF);
    // extensionSize decides how much is copied and must not exceed the bytes that extension holds.
    entry.insert(entry.end(), format.extension.begin(),
                 format.extension.begin() + format.extensionSize);
    Bytes stsdEntry;
    Put32(stsdEntry, static_cast<std::uint32_t>(entry.size() + 8));
    Put32(stsdEntry, format.codecCode);
    stsdEntry = Cat({stsdEntry, entry});
    Bytes stsd = Zeros(4);
    Put32(stsd, 1);
    stsd = Cat({stsd, stsdEntry});

    Bytes stts = Zeros(4);
    Put32(stts, 1);
    Put32(stts, count);
    Put32(stts, delta);
    // One entry covers the whole track: from chunk 1 on, one sample per chunk with description 1.
    // That is why "stco" below lists one offset per sample.
    Bytes stsc = Zeros(4);
    Put32(stsc, 1);
    Put32(stsc, 1);
    Put32(stsc, 1);
    Put32(stsc, 1);
    Bytes stsz = Zeros(4);
    Put32(stsz, 0);
    Put32(stsz, count);
    for (const auto& s : samples)
        Put32(stsz, static_cast<std::uint32_t>(s.size()));
    Bytes stco = Zeros(4);
    Put32(stco, count);
    for (std::uint32_t o : offsets)
        Put32(stco, o);
    Bytes stss = Zeros(4);
    std::vector<std::uint32_t> keys;
    // Sample numbers start at 1. Samples beyond the end of key count as not sync.
    for (std::uint32_t i = 0; i < count; ++i)
        if (i < key.size() && key[i]) keys.push_back(i + 1);
    Put32(stss, static_cast<std::uint32_t>(keys.size()));
    for (std::uint32_t k : keys)
        Put32(stss, k);

    Bytes stbl = Atom("stbl", Cat({Atom("stsd", stsd), Atom("stts", stts), Atom("stsc", stsc),
                                   Atom("stsz", stsz), Atom("stco", stco), Atom("stss", stss)}));
    Bytes minf = Atom("minf", Cat({Atom("vmhd", vmhd), Atom("dinf", Atom("dref", dref)), stbl}));
    Bytes mdia = Atom("mdia", Cat({Atom("mdhd", mdhd), Atom("hdlr", hdlr), minf}));
    Bytes trak = Atom("trak", Cat({Atom("tkhd", tkhd), mdia}));
    Bytes moov = Atom("moov", Cat({Atom("mvhd", mvhd), trak}));
    Bytes file = Cat({Atom("mdat", mdatBody), moov});

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

}  // namespace zep::test
