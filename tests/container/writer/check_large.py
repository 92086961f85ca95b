#!/usr/bin/env python3
"""ffprobe reads the movie whose media data cross 4 GiB (written by writer_large_test): nothing
printed at -v warning, the video packet count, and for the samples past the boundary the position
and size writer_large_test recorded, with those bytes at that position of the file. The movie is
removed once it passed (on a file system without holes it takes 4 GiB)."""
import json
import os
import subprocess
import sys

folder = sys.argv[1]
movie = os.path.join(folder, "large.mov")
expect = os.path.join(folder, "large.expect")
failures = []
r = subprocess.run(["ffprobe", "-v", "warning", "-show_packets", "-show_entries",
                    "packet=stream_index,pos,size", "-of", "json", movie],
                   capture_output=True, text=True, timeout=300)
if r.returncode != 0 or r.stderr.strip():
    failures.append(f"ffprobe: rc={r.returncode} {r.stderr.strip()[:400]}")
packets = json.loads(r.stdout or "{}").get("packets", [])
by_stream = {}
for p in packets:
    by_stream.setdefault(int(p["stream_index"]), []).append(p)
with open(expect) as f, open(movie, "rb") as data:
    for line in f:
        fields = line.split()
        if fields[0] == "count":
            got = len(by_stream.get(int(fields[1]), []))
            if got != int(fields[2]):
                failures.append(f"stream {fields[1]}: {got} packets, {fields[2]} expected")
            continue
        stream, index, pos, size = (int(x) for x in fields[:4])
        want = bytes(int(b) for b in fields[4].split(",") if b)
        listed = by_stream.get(stream, [])
        match = [p for p in listed if int(p["pos"]) == pos]
        if not match:
            failures.append(f"stream {stream}: no packet at {pos}")
            continue
        if int(match[0]["size"]) != size:
            failures.append(f"stream {stream} at {pos}: size {match[0]['size']} != {size}")
        data.seek(pos)
        if data.read(size) != want:
            failures.append(f"stream {stream} at {pos}: other bytes")
        if pos <= 2**32:
            failures.append(f"stream {stream}: sample at {pos} is not past 4 GiB")
for f in failures:
    print("FAIL", f)
print("large movie:", "ok" if not failures else f"{len(failures)} failures")
if not failures:
    os.remove(movie)
sys.exit(1 if failures else 0)
