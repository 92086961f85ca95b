/*
 * Reads a short binary description and wraps its sample entry and media chunks in a one-track
 * QuickTime movie. A bounds-checked cursor takes the fixed fields, then the chunks, and the sample
 * tables fill up as the chunks are copied into the payload. Atoms are built from the inside out,
 * because each starts with a length that needs its finished body. Chunk offsets are computed ahead
 * of assembly, so they hold only while the final join keeps the order ftyp, mdat, moov.
 */
#include "description_movie.h"

#include <algorithm>
#include <initializer_list>

namespace zep::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Cursor over memory it does not own. Each read checks left before touching p, and a read that
// fails moves nothing, so left cannot wrap below zero.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    bool U8(std::uint8_t& v) {
        if (left < 1) return false;
        v = *p++;
        --left;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (left < 4) return false;
        v = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
            p[3];
        p += 4;
        left -= 4;
        return true;
    }
    bool Take(std::size_t n, Bytes& out) {
        if (left < n) return false;
        out.assign(p, p + n);
        p += n;
        left -= n;
        return true;
    }
};

void Put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void PutText(Bytes& b, const char* text) {
    while (*text)
        b.push_back(static_cast<std::uint8_t>(*text++));
}
void PutZeros(Bytes& b, std::size_t n) {
    b.insert(b.end(), n, 0);
}

// The default ~0u means an atom without a version and flags word; any other value, 0 included,
// adds those four bytes. The size counts its own header: the four-byte smhd body gives 8 + 4 + 4 =
// 16.
Bytes Atom(const char* type, const Bytes& body, std::uint32_t versionFlags = ~0u) {
    Bytes a;
    const bool full = versionFlags != ~0u;
    Put32(a, static_cast<std::uint32_t>(8 + (full ? 4 : 0) + body.size()));
    PutText(a, type);
    if (full) Put32(a, versionFlags);
    a.insert(a.end(), body.begin(), body.end());
    return a;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Identity matrix: 1.0 is 0x10000 in the 16.16 columns and 0x40000000 in the last, 2.30 column.
void PutMatrix(Bytes& b) {
    for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        Put32(b, v);
}

}  // namespace

bool BuildDescriptionMovie(const std::uint8_t* data, std::size_t size, Bytes& movie) {
    Reader in{data, size};
    std::uint8_t kind = 0;
    std::uint32_t timeScale = 0, delta = 0, perChunk = 0, constantSize = 0, entryLength = 0;
    Bytes entry;
    // Short-circuiting keeps the reads in layout order, and movie is still untouched when one
    // fails.
    if (!in.U8(kind) || !in.U32(timeScale) || !in.U32(delta) || !in.U32(perChunk) ||
        !in.U32(constantSize) || !in.U32(entryLength) || !in.Take(entryLength, entry))
        return false;
    const bool video = (kind & 1) == 0;
    std::vector<Bytes> chunks;
    // Takes at most 64 chunks. A length beyond the end is cut to what is left: with 10 bytes
    // remaining, 1000 gives a 10-byte chunk. One to three leftover bytes hold no length and end
    // the loop.
    for (std::uint32_t length = 0; chunks.size() < 64 && in.U32(length);) {
        Bytes chunk;
        if (!in.Take(std::min<std::size_t>(length, in.left), chunk)) break;
        chunks.push_back(std::move(chunk));
    }

    Bytes ftyp;
    PutText(ftyp, "qt  ");
    Put32(ftyp, 0x200);
    PutText(ftyp, "qt  ");
    const Bytes ftypAtom = Atom("ftyp", ftyp);
    Bytes payload;
    Bytes stco, stsz, stsc, stts;
    // ftyp takes 8 + 12 = 20 bytes and the mdat header 8, so media starts at 28; chunks of 10 and
    // 5 bytes get offsets 28 and 38.
    const std::uint32_t mediaStart = static_cast<std::uint32_t>(ftypAtom.size() + 8);
    Put32(stco, static_cast<std::uint32_t>(chunks.size()));
    std::uint32_t samples = 0;
    Bytes sizes;
    for (const Bytes& chunk : chunks) {
        Put32(stco, mediaStart + static_cast<std::uint32_t>(payload.size()));
        payload.insert(payload.end(), chunk.begin(), chunk.end());
        if (perChunk == 0) {
            Put32(sizes, static_cast<std::uint32_t>(chunk.size()));
            ++samples;
        } else {
            samples += perChunk;
        }
    }
    Put32(stsc, 1);
    Put32(stsc, 1);
    Put32(stsc, perChunk == 0 ? 1 : perChunk);
    Put32(stsc, 1);
    // Zero here announces a table with one size per sample.
    Put32(stsz, perChunk == 0 ? 0 : constantSize);
    Put32(stsz, samples);
    stsz.insert(stsz.end(), sizes.begin(), sizes.end());
    Put32(stts, 1);
    Put32(stts, samples);
    Put32(stts, delta);
    Bytes stsd;
    Put32(stsd, 1);
    stsd.insert(stsd.end(), entry.begin(), entry.end());

    const std::uint64_t duration = std::uint64_t(samples) * delta;
    // The version 0 mdhd has a 32-bit duration, so the 64-bit product is capped: 0x10000 samples
    // of 0x10000 units give 2^32, stored as 0xFFFFFFFF.
    const std::uint32_t shortDuration =
        duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(duration);
    Bytes mdhd;
    Put32(mdhd, 0);
    Put32(mdhd, 0);
    Put32(mdhd, timeScale);
    Put32(mdhd, shortDuration);
    Put32(mdhd, 0);
    Bytes hdlr;
    Put32(hdlr, 0);
    PutText(hdlr, video ? "vide" : "soun");
    PutZeros(hdlr, 13);
    Bytes tkhd;
    PutZeros(tkhd, 8);
    Put32(tkhd, 1);
    PutZeros(tkhd, 16);
    Put16(tkhd, video ? 0 : 0x100);
    Put16(tkhd, 0);
    PutMatrix(tkhd);
    Put32(tkhd, video ? 160u << 16 : 0);
    Put32(tkhd, video ? 120u << 16 : 0);
    const Bytes mediaHeader = video ? Atom("vmhd", Bytes{0, 0x40, 0, 0, 0, 0, 0, 0}, 1)
                                    : Atom("smhd", Bytes{0, 0, 0, 0}, 0);
    const Bytes stbl = Join({Atom("stsd", stsd, 0), Atom("stts", stts, 0), Atom("stsc", stsc, 0),
                             Atom("stsz", stsz, 0), Atom("stco", stco, 0)});
    const Bytes trak =
        Atom("trak",
             Join({Atom("tkhd", tkhd, 15),
                   Atom("mdia", Join({Atom("mdhd", mdhd, 0), Atom("hdlr", hdlr, 0),
                                      Atom("minf", Join({mediaHeader, Atom("stbl", stbl)}))}))}));
    Bytes mvhd;
    Put32(mvhd, 0);
    Put32(mvhd, 0);
    Put32(mvhd, 600);
    Put32(mvhd, 1000);
    Put32(mvhd, 0x10000);
    Put16(mvhd, 0x100);
    PutZeros(mvhd, 10);
    PutMatrix(mvhd);
    PutZeros(mvhd, 24);
    Put32(mvhd, 2);
    movie =
        Join({ftypAtom, Atom("mdat", payload), Atom("moov", Join({Atom("mvhd", mvhd, 0), trak}))});
    return true;
}

}  // namespace zep::test
