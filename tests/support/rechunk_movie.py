#!/usr/bin/env python3
"""Rewrites a one-track QuickTime movie of constant-size video samples (as ffmpeg makes DV and
uncompressed video) the way QuickTime lays such tracks out: a given number of samples to a chunk,
each chunk starting at a multiple of ALIGN bytes of the file and followed by GAP bytes of filler
that belong to no sample. The sample description, sizes and times stay as written; only the media
data, "stsc" and "stco" change.

usage: rechunk_movie.py IN OUT SAMPLES_PER_CHUNK ALIGN GAP
"""
import struct
import sys

CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'edts', b'dinf'}


def parse(data, start, end):
    """The atoms between start and end as [type, body]; containers' bodies are lists of atoms."""
    atoms = []
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        header = 8
        if size == 1:
            size = struct.unpack('>Q', data[pos + 8:pos + 16])[0]
            header = 16
        elif size == 0:
            size = end - pos
        if size < header or pos + size > end:
            raise SystemExit('broken atom at %d' % pos)
        body = data[pos + header:pos + size]
        atoms.append([kind, parse(data, pos + header, pos + size) if kind in CONTAINERS else body])
        pos += size
    return atoms


def serialize(atoms):
    out = b''
    for kind, body in atoms:
        payload = serialize(body) if isinstance(body, list) else body
        out += struct.pack('>I4s', 8 + len(payload), kind) + payload
    return out


def find(atoms, *path):
    for kind, body in atoms:
        if kind == path[0]:
            return body if len(path) == 1 else find(body, *path[1:])
    raise SystemExit('no %s' % b'/'.join(path).decode())


def replace(atoms, kind, body):
    for atom in atoms:
        if atom[0] in (kind, b'co64' if kind == b'stco' else kind):
            atom[0], atom[1] = kind, body
            return
    raise SystemExit('no %s' % kind.decode())


def main():
    source, target = sys.argv[1], sys.argv[2]
    per_chunk, align, gap = (int(v) for v in sys.argv[3:6])
    data = open(source, 'rb').read()
    top = parse(data, 0, len(data))
    stbl = find(top, b'moov', b'trak', b'mdia', b'minf', b'stbl')
    size, count = struct.unpack('>II', find(stbl, b'stsz')[4:12])
    if size == 0:
        raise SystemExit('the samples are not of one size')
    # Where every sample is now, from the chunk offsets and the sample-to-chunk table.
    stsc = find(stbl, b'stsc')
    entries = [struct.unpack('>III', stsc[8 + 12 * i:20 + 12 * i])
               for i in range(struct.unpack('>I', stsc[4:8])[0])]
    offsets_atom = next(body for kind, body in stbl if kind in (b'stco', b'co64'))
    wide = any(kind == b'co64' for kind, _ in stbl)
    n = struct.unpack('>I', offsets_atom[4:8])[0]
    width = 8 if wide else 4
    offsets = [int.from_bytes(offsets_atom[8 + width * i:8 + width * (i + 1)], 'big')
               for i in range(n)]
    samples = []
    for chunk, offset in enumerate(offsets):
        in_chunk = [e[1] for e in entries if e[0] <= chunk + 1][-1]
        for i in range(in_chunk):
            if len(samples) < count:
                samples.append(data[offset + i * size:offset + (i + 1) * size])

    # The new layout: ftyp (and wide) as before, then the media data, then the movie header.
    head = b''.join(serialize([atom]) for atom in top if atom[0] in (b'ftyp', b'wide'))
    media = b''
    start = len(head) + 8
    new_offsets = []
    filler = bytes((0xA5 + i * 7) & 0xFF for i in range(251))
    for first in range(0, len(samples), per_chunk):
        pad = (-(start + len(media))) % align
        media += filler[:1] * pad
        new_offsets.append(start + len(media))
        media += b''.join(samples[first:first + per_chunk])
        media += (filler * (gap // len(filler) + 1))[:gap]
    chunks = len(new_offsets)
    last = len(samples) - per_chunk * (chunks - 1)
    table = [(1, per_chunk, 1)] if last == per_chunk else [(1, per_chunk, 1), (chunks, last, 1)]
    if chunks == 1:
        table = [(1, last, 1)]
    replace(stbl, b'stsc', struct.pack('>II', 0, len(table)) +
            b''.join(struct.pack('>III', *e) for e in table))
    replace(stbl, b'stco', struct.pack('>II', 0, chunks) +
            b''.join(struct.pack('>I', o) for o in new_offsets))
    moov = find(top, b'moov')
    with open(target, 'wb') as out:
        out.write(head + struct.pack('>I4s', 8 + len(media), b'mdat') + media +
                  serialize([[b'moov', moov]]))


if __name__ == '__main__':
    main()
