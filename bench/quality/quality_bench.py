#!/usr/bin/python3
# The picture-quality benchmark of the writer: every lossy video profile of SetQTVideoFormat against
# FFmpeg's own encoder of that coding at the same bit rate, both fed the same 32-bit pictures.
# Sources, made here as lossless PNG movies (RGB) with the ffmpeg program: 3 s of 640x480 testsrc2
# blended with a Mandelbrot zoom, and the real-world movie ../shared/media/real/rw01 (Apple's
# sample movie, cropped to 188x240, a multiple of 4). Our side is `zepqt transcode --video-profile
# P --no-audio` (beside this script), which decodes the PNG pictures exactly and writes them through
# the component; FFmpeg's side encodes the same PNG movie with the ffmpeg program at the key-frame
# interval our movie has. Both are decoded by ffmpeg and compared with
# the source over every pixel of every frame (RGB mean squared error and PSNR). FFmpeg's side is
# taken at our movie's size: the two of its quantisers whose sizes bracket ours, interpolated in
# log size (its rate control overshoots short movies by 10-40 %, which would compare unequal rates).
# ProRes, whose size follows its profile, is compared at FFmpeg's settings of that profile. H.264 is
# measured against libx264 at our bit rate as a yardstick only; profiles the build does not know are
# left out.
# Ends with the rows of scripts/bench's table: our MSE against FFmpeg's (ratio goal 1.41, that is
# within 1.5 dB).
#   quality_bench [--work DIR] [--shared DIR]
#   quality_bench --smoke --work DIR    one small movie: the measure finds our pictures near the
#                                       source and a one-frame shift of them far (the test suite)
import argparse
import json
import math
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ZEPQT = os.path.join(HERE, "zepqt")
SOURCE = "@CMAKE_SOURCE_DIR@"  # the source tree (CMake writes it in)
GOAL = 10 ** (1.5 / 10)  # an MSE ratio of 1.41 is 1.5 dB

# Profile, our codec name, FFmpeg's encoder (None: H.264's yardstick is libx264), and whether the
# yardstick counts for the goal.
PROFILES = [
    (2, "MPEG-4 Video", "mpeg4", True),
    (3, "MPEG-4 Video", "mpeg4", True),
    (4, "MPEG-4 Video", "mpeg4", True),
    (5, "MPEG-4 Video", "mpeg4", True),
    (6, "MPEG-4 Video", "mpeg4", True),
    (8, "Sorenson Video", "svq1", True),
    (9, "H.263", "h263p", True),
    (10, "H.264", "libx264", False),
    (11, "Apple ProRes 422", "prores_ks", True),
    (12, "Apple ProRes 4444", "prores_ks", True),
]
# FFmpeg's options for an encoder beside the bit rate.
# ProRes 422 is 4:2:2 (ffmpeg would otherwise code RGB pictures at 4:4:4 under the 422 profile).
EXTRA = {"prores_ks": {11: ["-profile:v", "2", "-pix_fmt", "yuv422p10le"],
                       12: ["-profile:v", "4", "-pix_fmt", "yuva444p10le"]}}
BY_QUANTISER = {"mpeg4", "svq1", "h263p"}


def run(args, **kw):
    return subprocess.run(args, check=True, stdin=subprocess.DEVNULL, **kw)


def ffmpeg(*args):
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args])


def probe(path):
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-show_packets",
               "-of", "json", path], capture_output=True).stdout
    data = json.loads(out)
    stream = data["streams"][0]
    packets = data.get("packets", [])
    size = sum(int(p["size"]) for p in packets)
    keys = sum(1 for p in packets if "K" in p.get("flags", ""))
    return stream, size, len(packets), keys


def rgb_frames(path, width, height):
    raw = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo",
               "-pix_fmt", "rgb24", "-s", "%dx%d" % (width, height), "-"], capture_output=True).stdout
    frame = width * height * 3
    return np.frombuffer(raw[: len(raw) // frame * frame], np.uint8).reshape(-1, height, width, 3)


def mse(a, b):
    n = min(len(a), len(b))
    if n == 0 or len(a) != len(b):
        raise RuntimeError("%d decoded frames against %d of the source" % (len(a), len(b)))
    return float(np.mean((a[:n].astype(np.int32) - b[:n].astype(np.int32)) ** 2))


def psnr(m):
    return math.inf if m == 0 else 10 * math.log10(255.0 ** 2 / m)


def make_sources(work, shared, seconds):
    sources = []
    made = os.path.join(work, "made_640x480.mov")
    if not os.path.exists(made):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25", "-f", "lavfi",
               "-i", "mandelbrot=size=640x480:rate=25", "-filter_complex",
               "[0][1]blend=all_mode=average,format=rgb24", "-t", str(seconds), "-c:v", "png", made)
    sources.append(("ffmpeg-made 640x480", made, 640, 480))
    real = os.path.join(shared, "media", "real", "rw01_apple_sample_mpeg4_mp4v_aac.mp4")
    if os.path.exists(real):
        out = os.path.join(work, "rw01_188x240.mov")
        if not os.path.exists(out):
            ffmpeg("-i", real, "-an", "-vf", "crop=188:240:0:0,format=rgb24", "-c:v", "png", out)
        sources.append(("rw01 188x240", out, 188, 240))
    return sources


def ours(source, profile, work):
    out = os.path.join(work, "ours_p%d_%s.mov" % (profile, os.path.basename(source)[:-4]))
    result = subprocess.run([ZEPQT, "transcode", source, out, "--video-profile", str(profile),
                             "--no-audio"], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return out, ""


def theirs_at_rate(source, encoder, profile, bits_per_second, gop, out):
    args = ["-i", source, "-an", "-c:v", encoder, "-g", str(gop)]
    args += EXTRA.get(encoder, {}).get(profile, [])
    if encoder != "prores_ks":
        args += ["-b:v", str(int(bits_per_second))]
    ffmpeg(*args, out)
    return out


def theirs_by_quantiser(source, encoder, gop, target_size, width, height, reference, work):
    """FFmpeg's encoder at our size: the two quantisers whose sizes bracket ours, interpolated in
    log size."""
    points = []
    for q in (1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 31):
        out = os.path.join(work, "theirs_%s_q%d.mov" % (encoder, q))
        ffmpeg("-i", source, "-an", "-c:v", encoder, "-g", str(gop), "-qmin", "1", "-qscale:v",
               str(q), out)
        size = probe(out)[1]
        points.append((size, mse(rgb_frames(out, width, height), reference)))
        if size < target_size:
            break
    points.sort()
    below = [p for p in points if p[0] <= target_size]
    above = [p for p in points if p[0] >= target_size]
    if not below or not above:
        nearest = min(points, key=lambda p: abs(math.log(p[0] / target_size)))
        return nearest
    (s0, m0), (s1, m1) = below[-1], above[0]
    if s0 == s1:
        return s0, m0
    t = (math.log(target_size) - math.log(s0)) / (math.log(s1) - math.log(s0))
    return target_size, math.exp(math.log(m0) + t * (math.log(m1) - math.log(m0)))


def measure(work, shared, seconds):
    rows = []
    for label, source, width, height in make_sources(work, shared, seconds):
        reference = rgb_frames(source, width, height)
        for profile, name, encoder, counts in PROFILES:
            mine, error = ours(source, profile, work)
            if not mine:
                print("profile %d (%s): not written by this build (%s)" % (profile, name, error))
                continue
            stream, size, frames, keys = probe(mine)
            duration = frames / 25.0
            rate = size * 8 / duration
            gop = max(1, round(frames / max(keys, 1)))
            our_mse = mse(rgb_frames(mine, width, height), reference)
            if encoder in BY_QUANTISER:
                their_size, their_mse = theirs_by_quantiser(source, encoder, gop, size, width,
                                                            height, reference, work)
            else:
                out = theirs_at_rate(source, encoder, profile, rate, gop,
                                     os.path.join(work, "theirs_p%d.mov" % profile))
                their_size = probe(out)[1]
                their_mse = mse(rgb_frames(out, width, height), reference)
            print("profile %2d %-18s %-20s ours %7.0f kbit/s %6.2f dB   ffmpeg %-9s %7.0f kbit/s "
                  "%6.2f dB   %+.2f dB" % (profile, name, label, rate / 1000, psnr(our_mse), encoder,
                                           their_size * 8 / duration / 1000, psnr(their_mse),
                                           psnr(our_mse) - psnr(their_mse)))
            rows.append((profile, name, label, rate, our_mse, encoder, their_mse, counts))
    print()
    for profile, name, label, rate, our_mse, encoder, their_mse, counts in rows:
        # A lossless side (MSE 0) would make the ratio meaningless: count it as the least error.
        print("BENCH quality;profile %d %s, %s, %.0f kbit/s;%.4f;ffmpeg %s, same size;%.4f;MSE;%s" % (
            profile, name, label, rate / 1000, max(our_mse, 1e-4), encoder, max(their_mse, 1e-4),
            "%.2f" % GOAL if counts else "-"))


def smoke(work):
    source = os.path.join(work, "smoke.mov")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "0.6", "-pix_fmt", "rgb24",
           "-c:v", "png", source)
    reference = rgb_frames(source, 160, 120)
    mine, error = ours(source, 3, work)
    if not mine:
        sys.exit("smoke: our writer failed: " + error)
    decoded = rgb_frames(mine, 160, 120)
    near = psnr(mse(decoded, reference))
    shifted = psnr(mse(decoded[1:], reference[:-1]))
    print("smoke: our pictures %.2f dB from the source, shifted by a frame %.2f dB" % (near, shifted))
    if not (near > 25 and shifted < near - 3):
        sys.exit("smoke: the measure does not tell our pictures from shifted ones")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", default=os.path.join(HERE, "..", "bench-fixtures", "quality"))
    parser.add_argument("--shared", default=os.path.join(SOURCE, "..", "shared"))
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.smoke:
        smoke(args.work)
    else:
        measure(args.work, args.shared, args.seconds)


if __name__ == "__main__":
    main()
