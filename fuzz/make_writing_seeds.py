#!/usr/bin/env python3
"""Writes the seed programs of the writing fuzz target (fuzz/writing_fuzzer.cpp) into OUT: a short
movie for every video profile, each with another audio profile, a video-only and a sound-only
movie, two movies on one object, and a movie whose host pictures come at another size and rate."""
import os
import sys

SET_VIDEO, SET_VIDEO_EX, SET_AUDIO, SET_AUDIO_EX, HAS_VIDEO, HAS_AUDIO, CREATE, WRITE_VIDEO, \
    WRITE_VIDEO_FAST, WRITE_AUDIO, CLOSE, HOST_RATE = range(12)


def video_format(profile, width=160, height=120, rate=0):
    return [SET_VIDEO, width // 4 - 1, height // 4 - 1, rate, profile]


def audio_format(profile, frequency=5, channels=2):
    return [SET_AUDIO, frequency, channels, profile]


def picture(n, width=160, height=120, fast=False):
    # A pattern of 8 bytes that differs from picture to picture (0 bytes: noise).
    pattern = [(n * 37 + i * 11) % 256 for i in range(8)] if n % 3 else []
    return [WRITE_VIDEO_FAST if fast else WRITE_VIDEO, 0, width - 1, height - 1,
            len(pattern)] + pattern


def sound(samples, n):
    pattern = [(n * 5 + i * 29) % 256 for i in range(16)]
    return [WRITE_AUDIO, samples >> 8, samples & 0xFF, len(pattern)] + pattern


def movie(frames, samples=3528, video=True, audio=True, journal=True):
    out = [HAS_VIDEO, int(video), HAS_AUDIO, int(audio), CREATE, 0 if journal else 1]
    for n in range(frames):
        if video:
            out += picture(n, fast=n % 2 == 1)
        if audio:
            out += sound(samples, n)
    return out + [CLOSE]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    audio_profiles = [1, 2, 5, 9, 12, 13, 14, 15, 3]
    for video in range(1, 10):
        audio = audio_profiles[video - 1]
        seeds[f"video{video}-audio{audio}"] = (video_format(video) + audio_format(audio) +
                                              movie(6))
    seeds["video-only"] = video_format(3) + movie(8, audio=False)
    seeds["sound-only"] = audio_format(9) + movie(8, video=False, journal=False)
    seeds["two-movies"] = (video_format(9) + audio_format(1) + movie(3) + video_format(2, 64, 48) +
                           audio_format(4, 6, 1) + movie(3))
    seeds["host-size-and-rate"] = ([HOST_RATE, 31, 23, 2] + video_format(3, 96, 72, 0) +
                                   audio_format(9) + [HAS_VIDEO, 1, CREATE, 0] +
                                   sum((picture(n, 64, 48) for n in range(5)), []) + [CLOSE])
    for name, program in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(program))
    print(f"writing seeds: {len(seeds)}")


if __name__ == "__main__":
    main()
