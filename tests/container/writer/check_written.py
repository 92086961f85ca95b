#!/usr/bin/env python3
"""Reads the movies the writer tests wrote with readers we did not write, and compares what they
find with NAME.expect.json beside each movie:
  ffprobe -v warning: nothing printed; per stream the codec, size or rate and channels, the time base
    and duration, the packet sizes and key flags (video and packetised sound) or the bytes;
  gst-discoverer-1.0: both streams found; gst-launch-1.0 playbin into fake sinks: decodes without
    error;
  libquicktime (qtinfo): both tracks found;
  the layout and tags: ffprobe's major and compatible brands, the video's square pixels and colour
    (BT.601 matrix at studio range, BT.709 primaries and transfer, where the movie is tagged; the
    range only where MPEG-4's form carries it), the top-level atoms walked by their sizes ("moov"
    before "mdat" for a header written first), and ffmpeg's decode of every frame the same as that
    of the movie of the same samples written with its header last.
Prints one line per movie and check; exits 1 when any failed."""
import glob
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from top_level_atoms import top_level  # noqa: E402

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


def frame_hashes(path):
    r = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"])
    if r.returncode != 0:
        return None
    return [line.split(",")[-1].strip() for line in r.stdout.splitlines() if not line.startswith("#")]


def check_layout(path, folder, name, expect):
    r = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
             "format_tags=major_brand,compatible_brands:stream=sample_aspect_ratio,color_space,"
             "color_primaries,color_transfer,color_range", "-of", "json", path])
    data = json.loads(r.stdout or "{}")
    tags = data.get("format", {}).get("tags", {})
    if tags.get("major_brand") != expect["brand"]:
        fail(name, f"major_brand {tags.get('major_brand')!r} != {expect['brand']!r}")
    if not tags.get("compatible_brands", "").startswith(expect["brand"]):
        fail(name, f"compatible_brands {tags.get('compatible_brands')!r}")
    stream = (data.get("streams") or [{}])[0]
    if stream.get("sample_aspect_ratio") != "1:1":
        fail(name, f"sample_aspect_ratio {stream.get('sample_aspect_ratio')}")
    if expect["colour"]:
        want = {"color_space": "smpte170m", "color_primaries": "bt709", "color_transfer": "bt709",
                "color_range": "tv" if expect["brand"] != "qt  " else None}
        for key, value in want.items():
            if stream.get(key) != value:
                fail(name, f"{key} {stream.get(key)} != {value}")
    types = top_level(path)
    if "moov" not in types or "mdat" not in types:
        fail(name, f"top-level atoms {types}")
    elif (types.index("moov") < types.index("mdat")) != expect["header_first"]:
        fail(name, f"top-level atoms {types}: the header {'not ' if expect['header_first'] else ''}first")
    if expect.get("same_as"):
        ours, theirs = frame_hashes(path), frame_hashes(os.path.join(folder, expect["same_as"]))
        if not ours or ours != theirs:
            fail(name, f"ffmpeg decodes {len(ours or [])} frames, not those of {expect['same_as']}")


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
        check_layout(path, folder, name, expect)
        if len(failures) == before:
            print(f"ok {name}")
    print(f"{len(expects)} movies, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
