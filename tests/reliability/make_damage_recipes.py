#!/usr/bin/env python3
"""Recipes of damaged movies: for every movie named, the ways to damage it, one recipe a line. The
damaged-movies test applies each recipe to the movie's bytes, writes the result to a scratch file
and reads it, so that thousands of damaged movies need no room on disk.

    make_damage_recipes.py OUTPUT_FILE MOVIE...

A line is  MOVIE <TAB> CASE <TAB> OP[;OP...]  where every offset is into the movie as the earlier
operations of the same line left it, and an OP is one of
    T:LEN              truncate to LEN bytes
    P:OFF:HEX          overwrite bytes at OFF
    I:OFF:HEX          insert bytes at OFF
    N:OFF:DEPTH:TYPE   insert DEPTH atoms of TYPE at OFF, each holding the next (8 * DEPTH bytes)
    C:OFF:LEN          append a copy of the LEN bytes at OFF
    Z:OFF:LEN          zero LEN bytes at OFF
    R:OFF:LEN:SEED     LEN pseudo-random bytes at OFF (a fixed generator, so runs repeat)
    S:OFF:LEN:STEP:SEED  one pseudo-random byte every STEP bytes of LEN bytes at OFF

The cases: truncated at every atom boundary and inside each table; each table's entry count and
atom size, every container's atom size and the constant sample size set to 0, 1, 0x7FFFFFFF and
0xFFFFFFFF; 64-bit atom sizes (the size rewritten in its 64-bit form, a huge high word, a high
word of 1, a size below the 16 bytes of its header, a size one byte past the parent) for the
top-level atoms and the first atom of some kinds inside; chunk offsets past the end;
sample sizes past their chunk; the media zeroed and randomised; a second "moov" (a copy, and a
damaged copy); atoms nested 10000 deep."""
import os
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf", b"udta", b"mvex",
              b"moof", b"traf", b"tref", b"cmov"}
# Tables: where their entry count is, from the start of the atom's body.
TABLES = {b"stsd": 4, b"stts": 4, b"ctts": 4, b"stss": 4, b"stps": 4, b"stsc": 4, b"stsz": 8,
          b"stz2": 8, b"stco": 4, b"co64": 4, b"elst": 4, b"dref": 4, b"sdtp": None,
          b"cslg": None, b"sbgp": 8, b"sgpd": 8}
VALUES = (0, 1, 0x7FFFFFFF, 0xFFFFFFFF)
# Atoms inside the movie header that also take 64-bit sizes (the first of each kind).
WIDE_INSIDE = {b"trak", b"mdia", b"minf", b"stbl", b"stsd", b"stsz", b"stco", b"co64", b"moof",
               b"traf", b"trun", b"cmov"}


class Atom:
    def __init__(self, kind, start, header, end, depth):
        self.kind, self.start, self.header, self.end, self.depth = kind, start, header, end, depth

    @property
    def body(self):
        return self.start + self.header


def walk(data, start, end, depth, out):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        header = 8
        if size == 1:
            if pos + 16 > end:
                return
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            header = 16
        elif size == 0:
            size = end - pos
        if size < header or pos + size > end:
            return
        atom = Atom(kind, pos, header, pos + size, depth)
        out.append(atom)
        if kind in CONTAINERS:
            walk(data, pos + header, pos + size, depth + 1, out)
        pos += size


def hexof(value, width=4):
    return ("%0" + str(2 * width) + "x") % value


def recipes_of(data):
    atoms = []
    walk(data, 0, len(data), 0, atoms)
    cases = []
    size = len(data)

    # Truncated at every atom boundary, and inside each table.
    boundaries = sorted({a.start for a in atoms} | {a.end for a in atoms} |
                        {a.body for a in atoms if a.kind in CONTAINERS})
    for b in boundaries:
        if 0 < b < size:
            cases.append(("cut-at-%d" % b, "T:%d" % b))
    for a in atoms:
        if a.kind in TABLES and a.end - a.body > 16:
            for part in (3, 2):
                cut = a.body + (a.end - a.body) // part
                cases.append(("cut-in-%s-%d" % (a.kind.decode("latin-1"), cut), "T:%d" % cut))

    # Counts and sizes.
    seen = {}
    for a in atoms:
        name = a.kind.decode("latin-1").strip()
        nth = seen.get(a.kind, 0)
        seen[a.kind] = nth + 1
        if a.kind not in TABLES and a.kind not in CONTAINERS and a.kind not in (
                b"mvhd", b"tkhd", b"mdhd", b"hdlr", b"mdat"):
            continue
        if a.header == 8:
            for v in VALUES:
                cases.append(("%s%d-size-%x" % (name, nth, v), "P:%d:%s" % (a.start, hexof(v))))
        where = TABLES.get(a.kind)
        if where is not None and a.end - a.body >= where + 4:
            for v in VALUES:
                cases.append(("%s%d-count-%x" % (name, nth, v),
                              "P:%d:%s" % (a.body + where, hexof(v))))
        if a.kind == b"stsz" and a.end - a.body >= 12:
            for v in VALUES:
                cases.append(("stsz%d-constant-%x" % (nth, v), "P:%d:%s" % (a.body + 4, hexof(v))))
        if a.kind == b"stsd" and a.end - a.body >= 12:
            for v in VALUES:
                cases.append(("stsd%d-entry-size-%x" % (nth, v),
                              "P:%d:%s" % (a.body + 8, hexof(v))))

        # Chunk offsets past the end.
        if a.kind in (b"stco", b"co64") and a.end - a.body >= 8:
            width = 4 if a.kind == b"stco" else 8
            count = min(struct.unpack(">I", data[a.body + 4:a.body + 8])[0],
                        (a.end - a.body - 8) // width)
            if count:
                first = a.body + 8
                last = first + (count - 1) * width
                cases.append(("%s%d-last-past-end" % (name, nth),
                              "P:%d:%s" % (last, hexof(size + 16, width))))
                cases.append(("%s%d-first-at-max" % (name, nth),
                              "P:%d:%s" % (first, hexof((1 << (8 * width)) - 1, width))))
                every = ";".join("P:%d:%s" % (first + i * width, hexof(size + 1000 * i, width))
                                 for i in range(count))
                cases.append(("%s%d-all-past-end" % (name, nth), every))
        # Sample sizes past their chunk.
        if a.kind == b"stsz" and a.end - a.body >= 16:
            constant, count = struct.unpack(">II", data[a.body + 4:a.body + 12])
            count = min(count, (a.end - a.body - 12) // 4)
            if constant == 0 and count:
                first = a.body + 12
                last = first + (count - 1) * 4
                cases.append(("stsz%d-first-past-chunk" % nth, "P:%d:%s" % (first, hexof(size))))
                cases.append(("stsz%d-last-past-end" % nth, "P:%d:%s" % (last, hexof(size * 2))))
                doubled = ";".join(
                    "P:%d:%s" % (first + 4 * i, hexof(
                        2 * struct.unpack(">I", data[first + 4 * i:first + 4 * i + 4])[0] + 1))
                    for i in range(count))
                cases.append(("stsz%d-all-doubled" % nth, doubled))

    # 64-bit atom sizes. An atom of an 8-byte header takes the 16-byte form (its parents grow by
    # the 8 bytes; the media do not move when the atom lies after them), one of a 16-byte header
    # keeps its own; then its 64-bit size is set. Top-level atoms and the first of each kind of
    # WIDE_INSIDE.
    kinds = set()
    for a in atoms:
        if a.depth > 0 and (a.kind in kinds or a.kind not in WIDE_INSIDE):
            continue
        kinds.add(a.kind)
        name = a.kind.decode("latin-1").strip() or "atom"
        parents = [p for p in atoms if p.kind in CONTAINERS and p.start < a.start < p.end]
        if any(p.header != 8 for p in parents):
            continue
        ops, grow = [], 0
        if a.header == 8:
            grow = 8
            ops = ["P:%d:%s" % (p.start, hexof(p.end - p.start + 8)) for p in parents]
            ops += ["P:%d:00000001" % a.start, "I:%d:%s" % (a.start + 8, hexof(0, 8))]
        size = a.end - a.start + grow
        parent_end = min((p.end for p in parents), default=len(data)) + grow
        values = [("wide", size), ("wide-high-ffffffff", 0xFFFFFFFF00000000 | size),
                  ("wide-size-f", 15), ("wide-past-parent", parent_end - a.start + 1)]
        if a.depth == 0:
            values.append(("wide-high-1", (1 << 32) | size))
        for label, value in values:
            cases.append(("%s-%s-%x" % (name, label, a.start),
                          ";".join(ops + ["P:%d:%s" % (a.start + 8, hexof(value, 8))])))

    # The media zeroed and randomised.
    for a in atoms:
        if a.kind == b"mdat" and a.end > a.body:
            length = a.end - a.body
            cases.append(("mdat-zeroed", "Z:%d:%d" % (a.body, length)))
            cases.append(("mdat-random", "R:%d:%d:%d" % (a.body, length, a.body)))
            cases.append(("mdat-sprinkled", "S:%d:%d:61:%d" % (a.body, length, length)))
            break

    # A second "moov": a copy of the first, and a copy whose tables claim everything.
    moovs = [a for a in atoms if a.kind == b"moov" and a.depth == 0]
    if moovs:
        m = moovs[0]
        cases.append(("second-moov", "C:%d:%d" % (m.start, m.end - m.start)))
        damaged = ["C:%d:%d" % (m.start, m.end - m.start)]
        for a in atoms:
            if a.kind in (b"stsz", b"stco", b"stts") and m.start <= a.start < m.end:
                where = TABLES[a.kind]
                damaged.append("P:%d:ffffffff" % (size + (a.body + where - m.start)))
        cases.append(("second-moov-damaged", ";".join(damaged)))
        # Atoms nested past any sane depth: inside the movie atom, inside the first track, and as
        # a chain of movie atoms after the movie.
        depth = 10000
        grow = hexof(m.end - m.start + 8 * depth)
        if m.header == 8:
            cases.append(("nested-trak-in-moov",
                          "P:%d:%s;N:%d:%d:trak" % (m.start, grow, m.body, depth)))
            traks = [a for a in atoms if a.kind == b"trak" and m.start < a.start < m.end]
            if traks and traks[0].header == 8:
                t = traks[0]
                cases.append(("nested-edts-in-trak", "P:%d:%s;P:%d:%s;N:%d:%d:edts" % (
                    m.start, grow, t.start, hexof(t.end - t.start + 8 * depth), t.body, depth)))
                stbls = [s for s in atoms if s.kind == b"stbl" and t.start < s.start < t.end]
                if stbls and all(x.header == 8 for x in atoms
                                 if x.kind in (b"mdia", b"minf") and x.start < stbls[0].start < x.end):
                    s = stbls[0]
                    ops = ["P:%d:%s" % (x.start, hexof(x.end - x.start + 8 * depth))
                           for x in atoms if x.kind in CONTAINERS and x.start < s.body < x.end
                           and x.header == 8]
                    ops.append("N:%d:%d:stbl" % (s.body, depth))
                    cases.append(("nested-stbl-in-stbl", ";".join(ops)))
        cases.append(("nested-moov-after-moov", "N:%d:%d:moov" % (size, depth)))
    return cases


def main():
    out = sys.argv[1]
    lines = []
    for movie in sys.argv[2:]:
        try:
            with open(movie, "rb") as f:
                data = f.read()
        except OSError:
            continue
        for case, ops in recipes_of(data):
            lines.append("%s\t%s\t%s\n" % (os.path.abspath(movie), case, ops))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w") as f:
        f.writelines(lines)
    print("damage recipes: %d from %d movies" % (len(lines), len(sys.argv) - 2))
    return 0 if lines else 1


if __name__ == "__main__":
    sys.exit(main())
