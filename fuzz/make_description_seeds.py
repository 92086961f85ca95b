#!/usr/bin/env python3
"""Seeds of the description fuzz target: for every track of every movie named, its first sample
description and the media of its first chunks, in the layout description_fuzzer.cpp reads.

    make_description_seeds.py OUTPUT_FOLDER MOVIE...

Movies that cannot be parsed (damaged on purpose, compressed headers) are passed over."""
import os
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"udta"}
MAX_CHUNKS = 6
MAX_CHUNK_BYTES = 24 * 1024


def atoms(data, start, end):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        header = 8
        if size == 1 and pos + 16 <= end:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            header = 16
        elif size == 0:
            size = end - pos
        if size < header or pos + size > end:
            return
        yield kind, pos + header, pos + size
        pos += size


def find(data, start, end, path):
    for kind, body, stop in atoms(data, start, end):
        if kind == path[0]:
            if len(path) == 1:
                return body, stop
            found = find(data, body, stop, path[1:])
            if found:
                return found
    return None


def table(data, where):
    if not where:
        return None
    body, stop = where
    return data[body:stop]


def seed_of(data, trak, chunk_starts):
    hdlr = table(data, find(data, *trak, [b"mdia", b"hdlr"]))
    mdhd = table(data, find(data, *trak, [b"mdia", b"mdhd"]))
    stbl = find(data, *trak, [b"mdia", b"minf", b"stbl"])
    if not hdlr or not mdhd or not stbl:
        return None
    kind = hdlr[8:12]
    if kind not in (b"vide", b"soun"):
        return None
    scale = struct.unpack(">I", mdhd[20:24] if mdhd[0] == 1 else mdhd[12:16])[0]
    stsd = table(data, find(data, *stbl, [b"stsd"]))
    stts = table(data, find(data, *stbl, [b"stts"]))
    stsz = table(data, find(data, *stbl, [b"stsz"]))
    stsc = table(data, find(data, *stbl, [b"stsc"]))
    stco = table(data, find(data, *stbl, [b"stco"]))
    co64 = table(data, find(data, *stbl, [b"co64"]))
    if not stsd or len(stsd) < 12 or not stsz or not stsc or not (stco or co64):
        return None
    entry_size = struct.unpack(">I", stsd[8:12])[0]
    entry = stsd[8:8 + entry_size]
    delta = struct.unpack(">I", stts[12:16])[0] if stts and len(stts) >= 16 else 1
    constant, count = struct.unpack(">II", stsz[4:12])
    per_chunk = struct.unpack(">I", stsc[12:16])[0] if len(stsc) >= 20 else 1
    if co64:
        n = struct.unpack(">I", co64[4:8])[0]
        offsets = [struct.unpack(">Q", co64[8 + 8 * i:16 + 8 * i])[0] for i in range(min(n, MAX_CHUNKS))]
    else:
        n = struct.unpack(">I", stco[4:8])[0]
        offsets = [struct.unpack(">I", stco[8 + 4 * i:12 + 4 * i])[0] for i in range(min(n, MAX_CHUNKS))]
    chunks = []
    if constant == 0:
        # One sample a chunk in the seed: the first samples, from the chunk offsets in order.
        sizes = [struct.unpack(">I", stsz[12 + 4 * i:16 + 4 * i])[0]
                 for i in range(min(count, MAX_CHUNKS * per_chunk, (len(stsz) - 12) // 4))]
        pos_in_chunk, chunk = 0, 0
        for size in sizes:
            if chunk >= len(offsets) or len(chunks) >= MAX_CHUNKS:
                break
            start = offsets[chunk] + pos_in_chunk
            chunks.append(data[start:start + min(size, MAX_CHUNK_BYTES)])
            pos_in_chunk += size
            if len(chunks) % per_chunk == 0:
                chunk, pos_in_chunk = chunk + 1, 0
        per_chunk = 0
    else:
        for start in offsets:
            later = [s for s in chunk_starts if s > start]
            stop = min(later) if later else len(data)
            chunks.append(data[start:min(stop, start + MAX_CHUNK_BYTES)])
    out = struct.pack(">BIIIII", 0 if kind == b"vide" else 1, scale, delta, per_chunk, constant,
                      len(entry)) + entry
    for c in chunks:
        out += struct.pack(">I", len(c)) + c
    return out


def chunk_starts_of(data, moov):
    starts = []
    for kind, body, stop in atoms(data, *moov):
        if kind != b"trak":
            continue
        stbl = find(data, body, stop, [b"mdia", b"minf", b"stbl"])
        if not stbl:
            continue
        stco = table(data, find(data, *stbl, [b"stco"]))
        if stco and len(stco) >= 8:
            n = min(struct.unpack(">I", stco[4:8])[0], (len(stco) - 8) // 4)
            starts += [struct.unpack(">I", stco[8 + 4 * i:12 + 4 * i])[0] for i in range(n)]
    return starts


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    made = 0
    for path in sys.argv[2:]:
        try:
            with open(path, "rb") as f:
                data = f.read()
            moov = find(data, 0, len(data), [b"moov"])
            if not moov:
                continue
            starts = chunk_starts_of(data, moov)
            index = 0
            for kind, body, stop in atoms(data, *moov):
                if kind != b"trak":
                    continue
                seed = seed_of(data, (body, stop), starts)
                if seed:
                    name = "%s.%d" % (os.path.basename(path), index)
                    with open(os.path.join(out_dir, name), "wb") as f:
                        f.write(seed)
                    made += 1
                index += 1
        except (struct.error, IndexError, ValueError):
            continue
    print("description seeds: %d" % made)
    return 0 if made else 1


if __name__ == "__main__":
    sys.exit(main())
