#!/usr/bin/env python3
"""Checks the streams that the codec-component tests encoded with our component, using Debian's
ffmpeg and ffprobe: every MPEG-4 stream decodes without error to as many frames as were encoded, and
the frames ffprobe reports as key frames are exactly those our "FrameType" called key frames; the
MP3, AAC (ADTS) and AMR streams decode without error to about the length that was encoded.
Usage: verify_encoded.py OUT_DIR"""
import glob
import os
import subprocess
import sys

out = sys.argv[1]
streams = sorted(glob.glob(os.path.join(out, "ours_q*.m4v")))
if not streams:
    print("no encoded streams in", out)
    sys.exit(1)
failures = 0
for stream in streams:
    types = open(stream[:-4] + ".types").read().strip()
    decode = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", stream, "-f", "null", "-"],
                            capture_output=True, text=True)
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                            "frame=key_frame", "-of", "csv=p=0", stream], capture_output=True, text=True)
    keys = "".join("1" if line.strip().startswith("1") else "2"
                   for line in probe.stdout.splitlines() if line.strip())
    problems = []
    if decode.returncode != 0 or decode.stderr.strip():
        problems.append("ffmpeg: " + decode.stderr.strip()[:300])
    if keys != types:
        problems.append("key frames: ffprobe %s, FrameType %s" % (keys, types))
    name = os.path.basename(stream)
    if problems:
        failures += 1
        print("FAIL", name, "; ".join(problems))
    else:
        print("ok", name, len(types), "frames,", types.count("1"), "key frames")
# Audio: (file, rate, channels, seconds of audio encoded)
for name, rate, channels, seconds in [("ours.mp3", 44100, 2, 2.0), ("ours.aac", 44100, 2, 2.0),
                                      ("ours_mono.aac", 44100, 1, 2.0), ("ours.amr", 8000, 1, 2.0)]:
    path = os.path.join(out, name)
    if not os.path.exists(path):
        failures += 1
        print("FAIL", name, "missing")
        continue
    decode = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "s16le", "-"],
                            capture_output=True)
    frames = len(decode.stdout) // (2 * channels)
    # Encoders add their delay and pad the last frame: up to about 3000 samples more.
    ok = decode.returncode == 0 and not decode.stderr.strip() and rate * seconds <= frames <= rate * seconds + 3500
    if ok:
        print("ok", name, frames, "sample frames")
    else:
        failures += 1
        print("FAIL", name, frames, "sample frames", decode.stderr.decode(errors="replace")[:300])
sys.exit(1 if failures else 0)
