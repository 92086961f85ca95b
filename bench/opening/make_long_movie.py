#!/usr/bin/env python3
"""Writes a movie of many hours without encoding them: the sample tables of a long movie over one
second of real media that every second of it shares.

    make_long_movie.py OUTPUT [HOURS]

ffmpeg makes a one-second clip (MPEG-4 video at 25 frames per second, one key frame; 16-bit
big-endian mono sound at 8000 Hz). The long movie stores that second once and points every second
of its tables at it: per second one sound chunk of 8000 samples and one video chunk of 25 frames,
so 3 hours are 270,000 video samples in 10,800 chunks and 10,800 sound chunks of one second. Its
sample descriptions are the clip's own, so decoders prepare as they would for any movie.
"""
import os
import struct
import subprocess
import sys
import tempfile


def atoms(data, start, end):
    """(type, body start, body end) of each atom in data[start:end]."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            break
        yield kind.decode("latin-1"), at + header, at + size
        at += size


def child(data, start, end, path):
    for kind, body, stop in atoms(data, start, end):
        if kind == path[0]:
            return (body, stop) if len(path) == 1 else child(data, body, stop, path[1:])
    return None


def track_samples(data, stbl):
    """The sample description atom and the bytes of every sample of a track."""
    def table(kind):
        found = child(data, stbl[0], stbl[1], [kind])
        return data[found[0]:found[1]] if found else None

    stsd = child(data, stbl[0], stbl[1], ["stsd"])
    stsz = table("stsz")
    constant, count = struct.unpack(">II", stsz[4:12])
    sizes = [constant] * count if constant else list(
        struct.unpack(">%dI" % count, stsz[12:12 + 4 * count]))
    stco = table("stco")
    chunks = struct.unpack(">%dI" % struct.unpack(">I", stco[4:8])[0], stco[8:])
    stsc = table("stsc")
    entries = [struct.unpack(">III", stsc[8 + 12 * i:20 + 12 * i])
               for i in range(struct.unpack(">I", stsc[4:8])[0])]
    samples, sample = [], 0
    for index, offset in enumerate(chunks):
        per_chunk = [e[1] for e in entries if e[0] <= index + 1][-1]
        for _ in range(per_chunk):
            samples.append(data[offset:offset + sizes[sample]])
            offset += sizes[sample]
            sample += 1
    return data[stsd[0] - 8:stsd[1]], samples


def box(kind, *parts):
    body = b"".join(parts)
    return struct.pack(">I4s", 8 + len(body), kind.encode("latin-1")) + body


def full(kind, version_flags, *parts):
    return box(kind, struct.pack(">I", version_flags), *parts)


def matrix():
    return struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)


def track(number, video, scale, duration, stsd, stts, stss, stsc, stsz, stco, width, height):
    tkhd = struct.pack(">IIIII8xHHHH", 0, 0, number, 0, duration * 600 // scale, 0, 0,
                       0 if video else 0x100, 0) + matrix() + struct.pack(">II", width << 16,
                                                                           height << 16)
    mdhd = struct.pack(">IIIIHH", 0, 0, scale, duration, 0, 0)
    hdlr = struct.pack(">I4sIII", 0, b"vide" if video else b"soun", 0, 0, 0) + b"\0"
    header = full("vmhd", 1, bytes(8)) if video else full("smhd", 0, bytes(4))
    tables = [stsd, stts, stss, stsc, stsz, stco]
    return box("trak", full("tkhd", 15, tkhd),
               box("mdia", full("mdhd", 0, mdhd), full("hdlr", 0, hdlr),
                   box("minf", header, box("stbl", *[t for t in tables if t]))))


def main():
    output = sys.argv[1]
    hours = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    seconds = int(hours * 3600)
    with tempfile.TemporaryDirectory() as folder:
        clip = os.path.join(folder, "clip.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y",
                        "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1",
                        "-c:v", "mpeg4", "-q:v", "5", "-g", "25", "-c:a", "pcm_s16be", "-ac", "1",
                        clip], check=True)
        with open(clip, "rb") as f:
            data = f.read()
    moov = child(data, 0, len(data), ["moov"])
    found = {}
    for kind, body, stop in atoms(data, moov[0], moov[1]):
        if kind != "trak":
            continue
        handler = child(data, body, stop, ["mdia", "hdlr"])
        role = data[handler[0] + 8:handler[0] + 12]
        stbl = child(data, body, stop, ["mdia", "minf", "stbl"])
        found[role] = track_samples(data, stbl)
    video_stsd, frames = found[b"vide"]
    sound_stsd, sound = found[b"soun"]
    frames = frames[:25]
    sound_bytes = b"".join(sound)[:16000]

    # The one second of media: sound first, so that the sound chunk's size (constant sample
    # size, no size table) is the distance to the video chunk after it.
    ftyp = box("ftyp", b"qt  ", struct.pack(">I", 0x200), b"qt  ")
    media_start = len(ftyp) + 8
    payload = sound_bytes + b"".join(frames)
    sound_offset, video_offset = media_start, media_start + len(sound_bytes)
    sizes = [len(f) for f in frames]

    frame_count = 25 * seconds
    video = track(1, True, 2500, frame_count * 100, video_stsd,
                  full("stts", 0, struct.pack(">III", 1, frame_count, 100)),
                  full("stss", 0, struct.pack(">I", seconds),
                       struct.pack(">%dI" % seconds, *range(1, frame_count, 25))),
                  full("stsc", 0, struct.pack(">IIII", 1, 1, 25, 1)),
                  full("stsz", 0, struct.pack(">II", 0, frame_count),
                       struct.pack(">%dI" % frame_count, *(sizes * seconds))),
                  full("stco", 0, struct.pack(">I", seconds), struct.pack(">I", video_offset) * seconds),
                  320, 240)
    sound_samples = 8000 * seconds
    audio = track(2, False, 8000, sound_samples, sound_stsd,
                  full("stts", 0, struct.pack(">III", 1, sound_samples, 1)), None,
                  full("stsc", 0, struct.pack(">IIII", 1, 1, 8000, 1)),
                  full("stsz", 0, struct.pack(">II", 2, sound_samples)),
                  full("stco", 0, struct.pack(">I", seconds), struct.pack(">I", sound_offset) * seconds),
                  0, 0)
    mvhd = struct.pack(">IIIIIH10x", 0, 0, 600, seconds * 600, 0x10000, 0x100) + matrix() + \
        bytes(24) + struct.pack(">I", 3)
    moov_out = box("moov", full("mvhd", 0, mvhd), video, audio)
    movie = ftyp + box("mdat", payload) + moov_out
    partial = output + ".part"
    with open(partial, "wb") as f:
        f.write(movie)
    os.replace(partial, output)
    tables = (4 * frame_count + 4 * seconds * 3) + 12 * 4
    print("%s: %d video samples, %d sound chunks, sample tables %d bytes" %
          (output, frame_count, seconds, tables))


if __name__ == "__main__":
    main()
