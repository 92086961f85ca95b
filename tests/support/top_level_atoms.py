#!/usr/bin/env python3
"""The types of a movie file's top-level atoms, walked by their sizes (64-bit sizes included), on
one line separated by spaces: how a reader that streams the file meets them. The walk stops at an
atom whose size is below 8. Usage: top_level_atoms.py FILE (or import top_level)."""
import os
import sys


def top_level(path):
    types = []
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        at = 0
        while at + 8 <= size:
            f.seek(at)
            head = f.read(16)
            n = int.from_bytes(head[0:4], "big")
            types.append(head[4:8].decode("latin-1"))
            if n == 1 and len(head) == 16:
                n = int.from_bytes(head[8:16], "big")
            if n < 8:
                break
            at += n
    return types


if __name__ == "__main__":
    print(" ".join(top_level(sys.argv[1])))
