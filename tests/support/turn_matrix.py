#!/usr/bin/env python3
"""Writes a copy of a movie whose every track header ("tkhd") carries another matrix, as writers
that turn or mirror pictures store it (ffmpeg 5.1 writes no rotation of its own).

Usage: turn_matrix.py IN OUT FORM WIDTH HEIGHT
FORM: 90, 180 or 270 (clockwise turns), mirror (left and right swapped), vflip (top and bottom
swapped), transpose (the picture's rows become its columns, top left staying) or antitranspose
(the same about the other diagonal)."""
import struct
import sys

ONE = 0x10000
W = 0x40000000


def matrix(form, width, height):
    # a b u / c d v / x y w: x' = a x + c y + x0, y' = b x + d y + y0, y pointing down.
    w, h = width * ONE, height * ONE
    return {
        "90": (0, ONE, 0, -ONE, 0, 0, h, 0, W),
        "180": (-ONE, 0, 0, 0, -ONE, 0, w, h, W),
        "270": (0, -ONE, 0, ONE, 0, 0, 0, w, W),
        "mirror": (-ONE, 0, 0, 0, ONE, 0, w, 0, W),
        "vflip": (ONE, 0, 0, 0, -ONE, 0, 0, h, W),
        "transpose": (0, ONE, 0, ONE, 0, 0, 0, 0, W),
        "antitranspose": (0, -ONE, 0, -ONE, 0, 0, h, w, W),
    }[form]


def main():
    source, target, form, width, height = sys.argv[1:6]
    data = bytearray(open(source, "rb").read())
    values = struct.pack(">9i", *matrix(form, int(width), int(height)))
    at, patched = 0, 0
    while True:
        at = data.find(b"tkhd", at)
        if at < 0:
            break
        body = at + 4
        # The matrix follows the times, track id, duration, layer, group and volume: 40 bytes in
        # version 0, 52 in version 1.
        offset = body + (52 if data[body] == 1 else 40)
        data[offset:offset + 36] = values
        patched += 1
        at = body
    if patched == 0:
        sys.exit("no track header in " + source)
    open(target, "wb").write(bytes(data))


main()
