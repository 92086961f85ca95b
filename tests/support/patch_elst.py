#!/usr/bin/env python3
"""Replaces the edit list of one track of a movie whose movie header lies after its media data.

usage: patch_elst.py IN OUT TRACK EDIT...

TRACK is the 0-based index of the "trak" atom; each EDIT is DURATION:MEDIATIME[:RATE], the
duration in the movie's time scale, the media time in the track's (-1: an empty edit), the rate a
number (1 when left out). The track gets an "edts" holding one "elst" (version 1) of those entries
in place of the one it had; the sizes of the atoms around it follow. The media data does not move,
so the chunk offsets stay right: a movie whose "moov" comes before its "mdat" is refused.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rechunk_movie import parse, serialize  # noqa: E402


def main():
    source, target, index = sys.argv[1], sys.argv[2], int(sys.argv[3])
    entries = []
    for edit in sys.argv[4:]:
        parts = edit.split(':')
        rate = float(parts[2]) if len(parts) > 2 else 1.0
        entries.append(struct.pack('>QqI', int(parts[0]), int(parts[1]), int(round(rate * 65536))))
    data = open(source, 'rb').read()
    top = parse(data, 0, len(data))
    kinds = [kind for kind, _ in top]
    if b'moov' not in kinds or b'mdat' not in kinds or kinds.index(b'moov') < kinds.index(b'mdat'):
        raise SystemExit('the movie header must follow the media data')
    moov = top[kinds.index(b'moov')][1]
    trak = [atom for atom in moov if atom[0] == b'trak'][index]
    elst = [b'elst', struct.pack('>B3xI', 1, len(entries)) + b''.join(entries)]
    children = [atom for atom in trak[1] if atom[0] != b'edts']
    at = next(i for i, atom in enumerate(children) if atom[0] == b'tkhd') + 1
    trak[1] = children[:at] + [[b'edts', [elst]]] + children[at:]
    open(target, 'wb').write(serialize(top))


if __name__ == '__main__':
    main()
