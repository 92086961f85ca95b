#!/usr/bin/env python3
"""Reads w_long.mov, the movie whose durations pass 32 bits (writer_tables_test), with ffprobe and
compares the stream's duration in media units, its frame count (as stated and as read packet by
packet) and the movie's duration in seconds with w_long.expect beside it. The frames are two-byte
stand-ins, so the decoder's complaints about them are not looked at. Exits 1 on a difference."""
import json
import subprocess
import sys

folder = sys.argv[1]
movie = f"{folder}/w_long.mov"
try:
    expect = dict(line.split() for line in open(f"{folder}/w_long.expect"))
except OSError as e:
    sys.exit(f"FAIL: {e} (made by writer_test)")
r = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                    "format=duration:stream=duration_ts,nb_frames,nb_read_packets", "-of", "json",
                    movie], capture_output=True, text=True, timeout=300)
if r.returncode != 0:
    sys.exit(f"FAIL: ffprobe failed: {r.stderr.strip()[:400]}")
data = json.loads(r.stdout)
stream = data["streams"][0]
got = {"duration_ts": stream.get("duration_ts"), "nb_frames": stream.get("nb_frames"),
       "nb_read_packets": stream.get("nb_read_packets"),
       "format_duration": data["format"].get("duration")}
want = {"duration_ts": int(expect["duration_ts"]), "nb_frames": int(expect["nb_frames"]),
        "nb_read_packets": int(expect["nb_frames"]),
        "format_duration": float(expect["format_duration"])}
failures = [f"{k}: ffprobe {got[k]}, expected {v}" for k, v in want.items()
            if got[k] is None or type(v)(got[k]) != v]
for f in failures:
    print("FAIL:", f)
if not failures:
    print("w_long.mov: ffprobe reads the durations past 32 bits whole")
sys.exit(1 if failures else 0)
