#!/usr/bin/env python3
"""Reads the movies the writer tests wrote with readers we did not write, and compares what they
find with NAME.expect.json beside each movie:
  ffprobe -v warning: nothing printed; per stream the codec, size or rate and channels, the time base
    and duration, the packet sizes and key flags (video and packetised sound) or the bytes;
  gst-discoverer-1.0: both streams found; gst-launch-1.0 playbin into fake sinks: decodes without
    error;
  libquicktime (qtinfo): both tracks found.
Prints one line per movie and check; exits 1 when any failed."""
import glob
import json
import os
import re
import subprocess
import sys

failures = []


def fail(movie, what):
    failures.append(f"{movie}: {what}")
    print(f"FAIL {movie}: {what}")


def run(args, timeout=120):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)


def check_ffprobe(path, name, expect):
    r = run(["ffprobe", "-v", "warning", "-show_streams", "-show_packets", "-of", "json", path])
    if r.returncode != 0:
        return fail(name, f"ffprobe failed: {r.stderr.strip()}")
    if r.stderr.strip():
        fail(name, f"ffprobe warned: {r.stderr.strip()[:400]}")
    data = json.loads(r.stdout)
    streams = data.get("streams", [])
    if len(streams) != len(expect["streams"]):
        return fail(name, f"ffprobe found {len(streams)} streams")
    for index, (got, want) in enumerate(zip(streams, expect["streams"])):
        for key in ("codec_type", "codec_name", "width", "height", "time_base"):
            if key in want and str(got.get(key)) != str(want[key]):
                fail(name, f"stream {index} {key} {got.get(key)} != {want[key]}")
        for key in ("sample_rate", "channels"):
            if key in want and int(got.get(key, -1)) != want[key]:
                fail(name, f"stream {index} {key} {got.get(key)} != {want[key]}")
        # The edit list counts in the movie's 600 units: its end may fall a movie unit short.
        slack = int(want["time_base"].split("/")[1]) // 600 + 1
        if abs(int(got.get("duration_ts", -1)) - want["duration_ts"]) > slack:
            fail(name, f"stream {index} duration_ts {got.get('duration_ts')} != {want['duration_ts']}")
        packets = [p for p in data.get("packets", []) if p["stream_index"] == index]
        sizes = [int(p["size"]) for p in packets]
        if want.get("sizes") is not None:
            if sizes != want["sizes"]:
                fail(name, f"stream {index} packet sizes differ ({len(sizes)} packets, "
                           f"{len(want['sizes'])} expected)")
        elif sum(sizes) != want["bytes"]:
            fail(name, f"stream {index} holds {sum(sizes)} bytes, {want['bytes']} expected")
        if "keys" in want:
            keys = [1 if "K" in p.get("flags", "") else 0 for p in packets]
            if keys != want["keys"]:
                fail(name, f"stream {index} key flags differ")


def check_gstreamer(path, name):
    r = run(["gst-discoverer-1.0", path])
    text = r.stdout
    if r.returncode != 0 or "video" not in text.lower() or "audio" not in text.lower():
        fail(name, f"gst-discoverer: {text.strip()[-400:]} {r.stderr.strip()[-200:]}")
    uri = "file://" + os.path.abspath(path)
    r = run(["gst-launch-1.0", "-q", "playbin", f"uri={uri}", "video-sink=fakesink",
             "audio-sink=fakesink"])
    if r.returncode != 0 or "ERROR" in r.stdout + r.stderr:
        fail(name, f"gst-launch playbin: {(r.stdout + r.stderr).strip()[-400:]}")


def check_libquicktime(path, name, expect):
    r = run(["qtinfo", path])
    text = r.stdout + r.stderr
    if r.returncode != 0:
        return fail(name, f"qtinfo failed: {text.strip()[-300:]}")
    if "1 audio tracks" not in text or "1 video tracks" not in text:
        return fail(name, f"qtinfo: {text.strip()[-400:]}")
    video, audio = expect["streams"]
    frames = re.search(r"length (\d+) frames", text)
    if not frames or int(frames.group(1)) != len(video["sizes"]):
        fail(name, f"qtinfo: {frames.group(0) if frames else 'no length'} of {len(video['sizes'])} frames")
    samples = re.search(r"length (\d+) samples", text)
    if not samples or int(samples.group(1)) != audio["duration_ts"]:
        fail(name, f"qtinfo: {samples.group(0) if samples else 'no length'} of {audio['duration_ts']} samples")


def main():
    folder = sys.argv[1]
    expects = sorted(glob.glob(os.path.join(folder, "*.expect.json")))
    if not expects:
        print(f"FAIL no written movies in {folder}")
        return 1
    for e in expects:
        with open(e) as f:
            expect = json.load(f)
        name = expect["file"]
        path = os.path.join(folder, name)
        before = len(failures)
        check_ffprobe(path, name, expect)
        check_gstreamer(path, name)
        check_libquicktime(path, name, expect)
        if len(failures) == before:
            print(f"ok {name}")
    print(f"{len(expects)} movies, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
