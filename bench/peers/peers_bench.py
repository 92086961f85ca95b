#!/usr/bin/python3
# The peers benchmark: the component against the libraries a host would use instead, in one run, on
# movies made here with the ffmpeg program (1080p H.264 with B-frames and a long GOP, 720p HEVC,
# 640x480 MPEG-4 Video with AAC sound). Each row times our side (peers_ours, beside this script: the
# component in process) against PyAV and OpenCV in this process and against the ffmpeg program as a
# process (our side then as a process too):
#   1 open and first picture               5 1 s of sound to 16-bit 48 kHz stereo
#   2 300 pictures at the track size, 32-bit   6 writing 500 640x480 MPEG-4 pictures from 32-bit ones
#   3 300 pictures at 640x360, bilinear
#   4 10 exact seeks with one picture each: uniform targets, random targets, the random ones rising
# and, for each Windows build named with --windows, rows 2 and 4 of the 1080p H.264 and the 640x480
# movie under Wine beside the native build with Wine's own cost of a process (a program that does nothing). Every picture a side delivers is
# checked against ffmpeg's decode of that frame (its `select` filter): it must be closer to that
# frame than to its neighbours and reach a PSNR floor; a side that fails is marked INEXACT and is no
# yardstick. Times are medians of --runs runs. Ends with the table, and the rows of scripts/bench's
# table ("BENCH ..." lines). Needs Debian's python3-av, python3-opencv and python3-numpy.
#   peers_bench [--runs N] [--quick] [--work DIR] [--windows NAME=BINDIR]...
#   peers_bench --smoke --work DIR      a tiny movie: the check passes our first picture and refuses
#                                       another frame's (the test suite runs this)
import argparse
import os
import random
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OURS = os.path.join(HERE, "peers_ours")
SOURCE = "@CMAKE_SOURCE_DIR@"  # the source tree (CMake writes it in), for scripts/wine-run
RATE = 25
PSNR_FLOOR = {"track": 30.0, "resized": 24.0}
# The movies of the Windows rows: the large H.264 one and a 640x480 one, as a host reads most.
WINDOWS_MOVIES = ("H.264 1080p", "MPEG-4 480p")


def run(args, **kw):
    return subprocess.run(args, check=True, stdin=subprocess.DEVNULL, **kw)


def ffmpeg(*args):
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args])


def timed(args):
    start = time.perf_counter()
    run(args, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median_of(fn, runs):
    return statistics.median(fn() for _ in range(runs))


# ---------------------------------------------------------------------------------------------
# Movies and references


class Movie:
    def __init__(self, name, path, width, height, frames, audio=False):
        self.name, self.path, self.width, self.height = name, path, width, height
        self.frames, self.audio = frames, audio
        self.pts = None  # presentation times of the frames (seconds from the container's start)

    def scan(self):
        import av
        with av.open(self.path) as c:
            s = c.streams.video[0]
            pts = sorted(p.pts for p in c.demux(s) if p.pts is not None)
            start = c.start_time / 1e6 if c.start_time is not None else 0.0
            self.tb = s.time_base
            self.pts_raw = pts
            self.times = [float(p * s.time_base) for p in pts]
            self.start = start
        self.frames = min(self.frames, len(self.times))


def make_movies(work, quick):
    seconds = 4 if quick else 20
    specs = [
        ("H.264 1080p", "h264_1080p.mp4", 1920, 1080, False,
         ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=%d" % seconds,
          "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "250", "-pix_fmt", "yuv420p"]),
        ("HEVC 720p", "hevc_720p.mp4", 1280, 720, False,
         ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=%d" % seconds,
          "-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error:keyint=250",
          "-tag:v", "hvc1", "-pix_fmt", "yuv420p"]),
        ("MPEG-4 480p", "mpeg4_aac_480p.mov", 640, 480, True,
         ["-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=%d" % seconds,
          "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=44100:d=%d" % seconds,
          "-c:v", "mpeg4", "-q:v", "3", "-g", "50", "-c:a", "aac", "-b:a", "128k"]),
    ]
    movies = []
    for name, file, w, h, audio, args in specs:
        path = os.path.join(work, ("quick_" if quick else "") + file)
        if not os.path.exists(path):
            ffmpeg(*args, path + ".part.mov" if file.endswith(".mov") else path + ".part.mp4")
            os.rename(path + (".part.mov" if file.endswith(".mov") else ".part.mp4"), path)
        m = Movie(name, path, w, h, seconds * RATE, audio)
        m.scan()
        movies.append(m)
    return movies


def references(movie, frames, width, height, work, tag):
    """ffmpeg's decode of the given frames (numbers in presentation order) at width x height, 32-bit
    BGRA top-down: {frame: array}."""
    frames = sorted(set(f for f in frames if 0 <= f < movie.frames))
    out = os.path.join(work, "ref_%s_%s.bgra" % (os.path.basename(movie.path), tag))
    select = "+".join("eq(n\\,%d)" % f for f in frames)
    chain = "select='%s'" % select
    if (width, height) != (movie.width, movie.height):
        chain += ",scale=%d:%d:flags=bilinear" % (width, height)
    ffmpeg("-i", movie.path, "-an", "-vf", chain, "-fps_mode", "passthrough", "-pix_fmt", "bgra",
           "-f", "rawvideo", out)
    data = np.fromfile(out, np.uint8).reshape(-1, height, width, 4)
    os.remove(out)
    if len(data) != len(frames):
        raise RuntimeError("ffmpeg's select gave %d of %d frames" % (len(data), len(frames)))
    return dict(zip(frames, data))


def psnr(a, b):
    a = a[..., :3].astype(np.float32)
    b = b[..., :3].astype(np.float32)
    mse = float(np.mean((a - b) ** 2))
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def check(picture, frame, refs, floor):
    """True when picture is frame's: PSNR against its reference at least floor and above that
    against the neighbouring frames' references."""
    if picture is None or frame not in refs:
        return False
    own = psnr(picture, refs[frame])
    others = [psnr(picture, refs[n]) for n in (frame - 1, frame + 1) if n in refs]
    return own >= floor and all(own > o for o in others)


def with_neighbours(frames):
    return {n for f in frames for n in (f - 1, f, f + 1)}


# ---------------------------------------------------------------------------------------------
# Our side (peers_ours)


def ours_output(out, width, height):
    data = np.fromfile(out, np.uint8)
    pictures = data.reshape(-1, height, width, 4)
    return [p[::-1] for p in pictures]  # the component's pictures are bottom row first


def ours_run(args, runs, out, width, height, prefix=(), out_arg=None):
    text = run([*prefix, *args[:3], str(runs), out_arg or out, *args[3:]], stdout=subprocess.PIPE,
               text=True).stdout
    times = [float(l.split()[1]) for l in text.splitlines() if l.startswith("time ")]
    frame = [int(l.split()[1]) for l in text.splitlines() if l.startswith("frame ")]
    pictures = ours_output(out, width, height) if width else None
    return statistics.median(times), (frame[0] if frame else None), pictures


# ---------------------------------------------------------------------------------------------
# PyAV and OpenCV, in process


def pyav_first(movie):
    import av
    with av.open(movie.path) as c:
        for f in c.decode(c.streams.video[0]):
            return f.to_ndarray(format="bgra")


def pyav_sequential(movie, count, size, samples):
    import av
    kept = {}
    with av.open(movie.path) as c:
        s = c.streams.video[0]
        s.thread_type = "AUTO"
        for i, f in enumerate(c.decode(s)):
            if size:
                p = f.to_ndarray(width=size[0], height=size[1], format="bgra", interpolation="BILINEAR")
            else:
                p = f.to_ndarray(format="bgra")
            if i in samples:
                kept[i] = p
            if i + 1 == count:
                break
    return [kept.get(i) for i in samples]


def pyav_seek(movie, frames):
    import av
    pictures = []
    with av.open(movie.path) as c:
        s = c.streams.video[0]
        for n in frames:
            target = movie.pts_raw[n]
            c.seek(target, stream=s, backward=True, any_frame=False)
            for f in c.decode(s):
                if f.pts is not None and f.pts >= target:
                    pictures.append(f.to_ndarray(format="bgra"))
                    break
    return pictures


def pyav_audio(movie, seconds):
    import av
    wanted = int(48000 * seconds)
    chunks, got = [], 0
    with av.open(movie.path) as c:
        s = c.streams.audio[0]
        resampler = av.AudioResampler(format="s16", layout="stereo", rate=48000)
        for f in c.decode(s):
            for r in resampler.resample(f):
                a = r.to_ndarray().reshape(-1)
                chunks.append(a)
                got += len(a) // 2
            if got >= wanted:
                break
    return np.concatenate(chunks)[: wanted * 2]


def pyav_write(pictures, count, out, bitrate):
    import av
    with av.open(out, "w") as c:
        s = c.add_stream("mpeg4", rate=RATE)
        s.width, s.height, s.pix_fmt = 640, 480, "yuv420p"
        s.bit_rate = bitrate
        for i in range(count):
            frame = av.VideoFrame.from_ndarray(pictures[i % len(pictures)], format="bgra")
            for p in s.encode(frame):
                c.mux(p)
        for p in s.encode():
            c.mux(p)


def opencv_capture(movie):
    import cv2
    cap = cv2.VideoCapture(movie.path, cv2.CAP_FFMPEG)
    if not cap.isOpened():
        raise RuntimeError("OpenCV does not open " + movie.path)
    return cap


def opencv_first(movie):
    import cv2
    cap = opencv_capture(movie)
    ok, img = cap.read()
    cap.release()
    return cv2.cvtColor(img, cv2.COLOR_BGR2BGRA) if ok else None


def opencv_sequential(movie, count, size, samples):
    import cv2
    cap = opencv_capture(movie)
    kept = {}
    for i in range(count):
        ok, img = cap.read()
        if not ok:
            break
        if size:
            img = cv2.resize(img, size, interpolation=cv2.INTER_LINEAR)
        p = cv2.cvtColor(img, cv2.COLOR_BGR2BGRA)
        if i in samples:
            kept[i] = p
    cap.release()
    return [kept.get(i) for i in samples]


def opencv_seek(movie, frames):
    import cv2
    cap = opencv_capture(movie)
    pictures = []
    for n in frames:
        cap.set(cv2.CAP_PROP_POS_FRAMES, n)
        ok, img = cap.read()
        pictures.append(cv2.cvtColor(img, cv2.COLOR_BGR2BGRA) if ok else None)
    cap.release()
    return pictures


def opencv_write(pictures, count, out):
    import cv2
    w = cv2.VideoWriter(out, cv2.CAP_FFMPEG, cv2.VideoWriter_fourcc(*"mp4v"), RATE, (640, 480))
    if not w.isOpened():
        raise RuntimeError("OpenCV cannot write " + out)
    for i in range(count):
        w.write(cv2.cvtColor(pictures[i % len(pictures)], cv2.COLOR_BGRA2BGR))
    w.release()


def in_process(fn, runs):
    """Median time of fn over runs, and the result of the last run."""
    times, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


# ---------------------------------------------------------------------------------------------
# The table


class Table:
    def __init__(self):
        self.rows = []  # (movie, operation, ours, ours exact, peer, theirs, peer exact, note)

    def add(self, movie, op, ours, ours_ok, peer, theirs, peer_ok, note=""):
        self.rows.append((movie, op, ours, ours_ok, peer, theirs, peer_ok, note))
        mark = lambda ok: "" if ok is None else ("" if ok else " INEXACT")
        t = "%8.1f ms" % (theirs * 1000) if theirs is not None else "     n/a   "
        r = "%6.2f" % (ours / theirs) if theirs else "   -  "
        print("  %-12s %-34s ours %8.1f ms%s  %-18s %s%s  ratio %s %s" % (
            movie, op, ours * 1000, mark(ours_ok), peer, t, mark(peer_ok), r, note), flush=True)

    def report(self):
        # The best exact peer of each row: in process against in process, processes against ours
        # as a process (Wine's rows have their own yardsticks).
        best = {}
        for m, op, ours, ok, peer, theirs, pok, note in self.rows:
            if theirs is not None and pok in (None, True) and not peer.startswith("native"):
                key = (m, op + ("" if ok in (None, True) else " (ours INEXACT)"))
                best[key] = min(best.get(key, 9e9), theirs / ours)
        print()
        print("%-12s %-34s %11s  %-22s %11s %7s  %s" % ("movie", "operation", "ours", "peer", "theirs",
                                                         "ratio", "note"))
        for m, op, ours, ok, peer, theirs, pok, note in self.rows:
            name = peer + ("" if pok in (None, True) else " INEXACT")
            tt = "%8.1f ms" % (theirs * 1000) if theirs is not None else "%11s" % "n/a"
            ratio = "%7.2f" % (ours / theirs) if theirs else "%7s" % "-"
            print("%-12s %-34s %8.1f ms  %-22s %s %s  %s" % (
                m, op + ("" if ok in (None, True) else " (ours INEXACT)"), ours * 1000, name, tt,
                ratio, note))
        print()
        print("worst ratio against the best exact peer (goal 0.8):")
        for (m, op), r in best.items():
            mark = "" if 1 / r <= 0.8 else "  over"
            print("  %-12s %-34s %5.2f%s" % (m, op, 1 / r, "  -" if "INEXACT" in op else mark))
        print()
        for m, op, ours, ok, peer, theirs, pok, note in self.rows:
            if theirs is None:
                continue
            wine = peer.startswith("Wine") or peer.startswith("native")
            goal = ("1.0" if wine else "0.8") if pok in (None, True) and ok in (None, True) else "-"
            yard = peer + ("" if pok in (None, True) else " INEXACT")
            print("BENCH peers;%s %s%s;%.1f;%s;%.1f;ms;%s" % (
                m, op, "" if ok in (None, True) else " (ours INEXACT)", ours * 1000, yard,
                theirs * 1000, goal))


# ---------------------------------------------------------------------------------------------
# Rows


def seek_targets(movie, count, rng):
    # Frame 0 is left out: an MPEG-4 Video track of the component never delivers it after a seek
    # (its next picture after SeekToFrame(f) is f + 1), and the last frame likewise.
    n = movie.frames
    uniform = [int((i + 0.5) * n / count) for i in range(count)]
    chosen = [rng.randrange(1, n - 1) for _ in range(count)]
    return [("seek uniform", uniform), ("seek random", chosen), ("seek random, rising", sorted(chosen))]


def picture_rows(movie, table, work, runs, count, seeks, rows):
    tmp = os.path.join(work, "out.bgra")
    count = min(count, movie.frames - 1)
    samples = [0, count // 2, count - 1]
    if "first" in rows:
        first_row(movie, table, work, runs, tmp)
    if "sequential" in rows:
        sequential_rows(movie, table, work, runs, tmp, count, samples)
    if "seek" in rows:
        seek_rows(movie, table, work, runs, tmp, seeks)
    if os.path.exists(tmp):
        os.remove(tmp)


def first_row(movie, table, work, runs, tmp):
    """(1): open and first picture. Our first picture is the frame the component says it stands
    on (frame 1 for MPEG-4 Video, whose decoder set-up reads frame 0)."""
    W, H = movie.width, movie.height
    t, first, pics = ours_run([OURS, "first", movie.path], runs, tmp, W, H)
    refs = references(movie, with_neighbours([0, first]), W, H, work, "first")
    ok = check(pics[0], first, refs, PSNR_FLOOR["track"])
    note = "(ours: frame %d)" % first if first else ""
    for peer, fn in (("PyAV", pyav_first), ("OpenCV", opencv_first)):
        tp, p = in_process(lambda: fn(movie), runs)
        table.add(movie.name, "open + first picture", t, ok, peer, tp,
                  check(p, 0, refs, PSNR_FLOOR["track"]), note)
    tours = median_of(lambda: timed([OURS, "first", movie.path, "1", tmp]), runs)
    out = os.path.join(work, "ffmpeg.bgra")
    tff = median_of(lambda: timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie.path,
                                   "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", out]), runs)
    p = np.fromfile(out, np.uint8).reshape(H, W, 4)
    table.add(movie.name, "open + first picture", tours, ok, "ffmpeg process", tff,
              check(p, 0, refs, PSNR_FLOOR["track"]), note)



def sequential_rows(movie, table, work, runs, tmp, count, samples):
    """(2), (3): sequential pictures at the track size and at 640x360, bilinear."""
    W, H = movie.width, movie.height
    for label, size, floor in (("%d pictures, track size" % count, None, "track"),
                               ("%d pictures, 640x360 bilinear" % count, (640, 360), "resized")):
        w, h = size or (W, H)
        args = [OURS, "sequential", movie.path]
        extra = [str(count), str(size[0] if size else 0), str(size[1] if size else 0),
                 *map(str, samples)]
        t, first, pics = ours_run(args + extra, runs, tmp, w, h)
        wanted = [first + s for s in samples]
        refs = references(movie, with_neighbours(wanted + samples), w, h, work, "seq")
        ok = all(check(p, f, refs, PSNR_FLOOR[floor]) for p, f in zip(pics, wanted))
        for peer, fn in (("PyAV", pyav_sequential), ("OpenCV", opencv_sequential)):
            tp, ps = in_process(lambda: fn(movie, count, size, samples), max(1, runs // 2 + 1))
            pok = all(check(p, f, refs, PSNR_FLOOR[floor]) for p, f in zip(ps, samples))
            table.add(movie.name, label, t, ok, peer, tp, pok)
        tours = median_of(lambda: timed([OURS, "sequential", movie.path, "1", tmp, *extra]), runs)
        chain = ["-vf", "scale=%d:%d:flags=bilinear" % size] if size else []
        tff = median_of(lambda: timed(["ffmpeg", "-nostdin", "-v", "error", "-i", movie.path, "-an",
                                       "-frames:v", str(count), *chain, "-pix_fmt", "bgra", "-f",
                                       "null", "-"]), runs)
        table.add(movie.name, label, tours, ok, "ffmpeg process", tff, None, "(ffmpeg: the reference)")
        if size is None:
            movie.sequential_ours = t



def seek_rows(movie, table, work, runs, tmp, seeks):
    """(4): exact seeks with one picture each."""
    W, H = movie.width, movie.height
    movie.seek_ours = {}
    for label, frames in seeks:
        t, _, pics = ours_run([OURS, "seek", movie.path, *map(str, frames)], runs, tmp, W, H)
        refs = references(movie, with_neighbours(frames), W, H, work, "seek")
        ok = all(check(p, f, refs, PSNR_FLOOR["track"]) for p, f in zip(pics, frames))
        bad_ours = [f for p, f in zip(pics, frames) if not check(p, f, refs, PSNR_FLOOR["track"])]
        movie.seek_ours[label] = t
        for peer, fn in (("PyAV", pyav_seek), ("OpenCV", opencv_seek)):
            tp, ps = in_process(lambda: fn(movie, frames), runs)
            bad = [f for p, f in zip(ps, frames) if not check(p, f, refs, PSNR_FLOOR["track"])]
            table.add(movie.name, label, t, ok, peer, tp, not bad,
                      ("(wrong: %s)" % bad[:4]) if bad else ("(ours wrong: %s)" % bad_ours[:4] if bad_ours else ""))
        # As processes: one per target on each side, each writing its picture.
        def ours_processes():
            total = 0.0
            for f in frames:
                total += timed([OURS, "seek", movie.path, "1", tmp, str(f)])
            return total

        def ffmpeg_processes(keep):
            total = 0.0
            for f in frames:
                at = max(0.0, movie.times[f] - movie.start - 0.25 / RATE)
                o = os.path.join(work, "seek_%d.bgra" % f)
                total += timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", "%.6f" % at, "-i",
                                movie.path, "-an", "-frames:v", "1", "-pix_fmt", "bgra", "-f",
                                "rawvideo", o])
                if keep is not None:
                    keep.append(np.fromfile(o, np.uint8).reshape(H, W, 4) if os.path.getsize(o) else None)
                os.remove(o)
            return total

        few = min(runs, 3)  # 10 processes a run
        tours = median_of(ours_processes, few)
        kept = []
        ffmpeg_processes(kept)
        tff = median_of(lambda: ffmpeg_processes(None), few)
        bad = [f for p, f in zip(kept, frames) if not check(p, f, refs, PSNR_FLOOR["track"])]
        table.add(movie.name, label, tours, ok, "ffmpeg processes", tff, not bad,
                  "(wrong: %s)" % bad[:4] if bad else "")


def audio_row(movie, table, work, runs):
    """(5): 1 s of sound at 48 kHz, 16-bit stereo. The component applies no edit list, so its sound
    starts with the coder's priming samples that ffmpeg's edit list cuts (1024 at 44.1 kHz for
    AAC): ours is checked against ffmpeg's decode of the whole stream (-ignore_editlist), the peers
    against ffmpeg's decode through the edit list."""
    tmp = os.path.join(work, "out.pcm")

    def reference(*options):
        ref = os.path.join(work, "ref.pcm")
        ffmpeg(*options, "-i", movie.path, "-vn", "-t", "1", "-ar", "48000", "-ac", "2", "-f",
               "s16le", ref)
        data = np.fromfile(ref, np.int16).astype(np.float64)
        os.remove(ref)
        return data

    edited = reference()
    whole = reference("-ignore_editlist", "1")

    def exact(sound, wanted):
        if sound is None or len(sound) < len(wanted):
            return False
        s = sound[: len(wanted)].astype(np.float64)
        noise = float(np.sum((s - wanted) ** 2))
        return noise == 0 or 10 * np.log10(float(np.sum(wanted ** 2)) / noise) >= 20.0

    label = "1 s of sound, 48 kHz 16-bit stereo"
    note = "(ours with the priming samples: no edit list)"
    t, _, _ = ours_run([OURS, "audio", movie.path, "1", "48000", "2"], runs, tmp, 0, 0)
    ok = exact(np.fromfile(tmp, np.int16), whole)
    tp, sound = in_process(lambda: pyav_audio(movie, 1), runs)
    table.add(movie.name, label, t, ok, "PyAV", tp, exact(sound, edited), note)
    table.add(movie.name, label, t, ok, "OpenCV", None, None, "(OpenCV reads no sound)")
    tours = median_of(lambda: timed([OURS, "audio", movie.path, "1", tmp, "1", "48000", "2"]), runs)
    tff = median_of(lambda: timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie.path, "-vn",
                                   "-t", "1", "-ar", "48000", "-ac", "2", "-f", "s16le", tmp]), runs)
    table.add(movie.name, label, tours, ok, "ffmpeg process", tff, None,
              "(ffmpeg: the reference) " + note)
    os.remove(tmp)


def writing_row(source, table, work, runs, count):
    pictures_file = os.path.join(work, "pictures_640x480.bgra")
    if not os.path.exists(pictures_file):
        ffmpeg("-i", source.path, "-an", "-frames:v", "50", "-pix_fmt", "bgra", "-f", "rawvideo",
               pictures_file)
    pictures = list(np.fromfile(pictures_file, np.uint8).reshape(-1, 480, 640, 4))
    label = "writing %d pictures 640x480 MPEG-4" % count

    def exact(path):
        n = int(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
                               stdout=subprocess.PIPE, text=True).stdout.strip() or 0)
        if n != count:
            return False, "(%d frames)" % n
        probe = Movie("written", path, 640, 480, count)
        want = [0, count // 2 + 3, count - 1]
        refs = references(probe, want, 640, 480, work, "written")
        worst = min(psnr(refs[f], pictures[f % len(pictures)]) for f in want)
        return worst >= 25.0, "(%d kB, PSNR %.1f dB)" % (os.path.getsize(path) // 1024, worst)

    ours_out = os.path.join(work, "ours.mov")
    t, _, _ = ours_run([OURS, "write", pictures_file, str(count), "640", "480"], runs, ours_out, 0, 0)
    ok, note_ours = exact(ours_out)
    bitrate = int(os.path.getsize(ours_out) * 8 * RATE / count)
    peers = (("PyAV", lambda o: pyav_write(pictures, count, o, bitrate)),
             ("OpenCV", lambda o: opencv_write(pictures, count, o)))
    for peer, fn in peers:
        out = os.path.join(work, "peer.mp4" if peer == "OpenCV" else "peer.mov")
        tp, _ = in_process(lambda: fn(out), runs)
        pok, note = exact(out)
        table.add("MPEG-4 480p", label, t, ok, peer, tp, pok, "ours %s, %s %s" % (note_ours, peer, note))
        os.remove(out)
    tours = median_of(lambda: timed([OURS, "write", pictures_file, "1", ours_out, str(count),
                                     "640", "480"]), runs)
    out = os.path.join(work, "ffmpeg.mov")
    tff = median_of(lambda: timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "bgra", "-s", "640x480", "-r", str(RATE), "-stream_loop",
                                   "-1", "-i", pictures_file, "-frames:v", str(count), "-c:v", "mpeg4",
                                   "-b:v", str(bitrate), out]), runs)
    pok, note = exact(out)
    table.add("MPEG-4 480p", label, tours, ok, "ffmpeg process", tff, pok,
              "ours %s, ffmpeg %s" % (note_ours, note))
    os.remove(out)
    os.remove(ours_out)


def windows_rows(name, bindir, movies, seeks_of, table, work, runs, count):
    """Rows (2) and (4) of the Windows build in bindir under Wine, beside the native build, for each
    of the movies."""
    wine_run = os.path.join(SOURCE, "scripts", "wine-run")
    # One prefix for every program of this build, the one scripts/wine-run gives its programs.
    os.environ["ZEP_WINEPREFIX"] = os.path.join(os.path.dirname(os.path.abspath(bindir)), "wineprefix")
    exe = os.path.join(bindir, "peers_ours.exe")
    prefix = [wine_run, exe]
    winpath = lambda p: "Z:" + os.path.abspath(p)
    run([wine_run, "regsvr32", "/s", winpath(os.path.join(bindir, "ZepCodecComponents.dll"))])
    trivial_wine = median_of(lambda: timed([wine_run, os.path.join(bindir, "peers_trivial.exe")]),
                             runs)
    trivial_native = median_of(lambda: timed([os.path.join(HERE, "peers_trivial")]), runs)
    overhead = trivial_wine - trivial_native
    print("  Wine %s: a program that does nothing takes %.1f ms (natively %.1f ms)" % (
        name, trivial_wine * 1000, trivial_native * 1000), flush=True)
    tmp = os.path.join(work, "wine.bgra")
    for movie in movies:
        windows_movie_rows(name, exe, wine_run, winpath, overhead, movie, seeks_of[movie.name],
                           table, work, runs, count, tmp)
    if os.path.exists(tmp):
        os.remove(tmp)


def windows_movie_rows(name, exe, wine_run, winpath, overhead, movie, seeks, table, work, runs,
                       count, tmp):
    W, H = movie.width, movie.height
    count = min(count, movie.frames - 1)
    cases = [("%d pictures, track size" % count,
              ["sequential", winpath(movie.path)], [str(count), "0", "0", "0"],
              ["sequential", movie.path], lambda pics, first: check(
                  pics[0], first, references(movie, with_neighbours([first]), W, H, work, "w"),
                  PSNR_FLOOR["track"]))]
    for label, frames in seeks:
        cases.append((label, ["seek", winpath(movie.path)], list(map(str, frames)),
                      ["seek", movie.path],
                      lambda pics, first, frames=frames: all(check(p, f, r, PSNR_FLOOR["track"])
                          for r in [references(movie, with_neighbours(frames), W, H, work, "w")]
                          for p, f in zip(pics, frames))))
    for label, wargs, extra, nargs, verify in cases:
        t_wine, first, pics = ours_run([exe, *wargs, *extra], runs, tmp, W, H, prefix=[wine_run],
                                       out_arg=winpath(tmp))
        ok = verify(pics, first or 0)
        t_native, _, _ = ours_run([OURS, *nargs, *extra], runs, tmp, W, H)
        op = "Wine %s: %s" % (name, label)
        table.add(movie.name, op, t_wine, ok, "native, in process", t_native, True, "(in process)")
        p_wine = median_of(lambda: timed([wine_run, exe, wargs[0], wargs[1], "1", winpath(tmp), *extra]),
                           runs)
        p_native = median_of(lambda: timed([OURS, nargs[0], nargs[1], "1", tmp, *extra]), runs)
        table.add(movie.name, op, p_wine, ok, "native process + Wine", p_native + overhead, True,
                  "(processes: native %.1f ms, Wine's own %.1f ms)" % (p_native * 1000,
                                                                      overhead * 1000))


# ---------------------------------------------------------------------------------------------


def smoke(work):
    """The driver starts, our first picture passes the check, another frame's picture fails it."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "smoke.mov")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "mpeg4",
           "-q:v", "2", path)
    movie = Movie("smoke", path, 160, 120, 25)
    movie.scan()
    tmp = os.path.join(work, "out.bgra")
    _, first, pics = ours_run([OURS, "first", path], 1, tmp, 160, 120)
    refs = references(movie, with_neighbours([first, 10]), 160, 120, work, "smoke")
    if not check(pics[0], first, refs, PSNR_FLOOR["track"]):
        print("smoke: our first picture (frame %d) fails the check" % first)
        return 1
    if check(pics[0], 10, refs, PSNR_FLOOR["track"]) or check(refs[first + 1], first, refs, 30.0):
        print("smoke: the check takes another frame's picture for this one")
        return 1
    print("smoke: the check passes frame %d and refuses the others" % first)
    return 0


def cpu_name():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown processor"


def main():
    ap = argparse.ArgumentParser(description="the component against PyAV, OpenCV and ffmpeg")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quick", action="store_true", help="short movies, 3 runs, 60 pictures")
    ap.add_argument("--work", default=os.path.join(HERE, "..", "bench-fixtures", "peers"))
    ap.add_argument("--windows", action="append", default=[], metavar="ARCH=BINDIR",
                    help="a Windows build's bin folder (ARCH: i686 or x86_64), run under Wine")
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--rows", default="first,sequential,seek,audio,write,windows",
                    help="which rows (comma-separated): first, sequential, seek, audio, write, windows")
    ap.add_argument("--movies", default="", help="only the movies whose names contain this")
    a = ap.parse_args()
    work = os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    if a.smoke:
        return smoke(work)
    runs = 3 if a.quick else a.runs
    count = 60 if a.quick else 300
    writes = 100 if a.quick else 500
    load = os.getloadavg()
    print("Processor: %s, %d logical processors; load %.1f %.1f %.1f" % (
        cpu_name(), os.cpu_count(), *load), flush=True)
    import av
    import cv2
    print("PyAV %s (FFmpeg %s), OpenCV %s, %s" % (
        av.__version__, ".".join(map(str, av.library_versions["libavcodec"])), cv2.__version__,
        subprocess.run(["ffmpeg", "-version"], stdout=subprocess.PIPE, text=True).stdout.split("\n")[0]),
        flush=True)
    movies = make_movies(work, a.quick)
    rng = random.Random(24)
    table = Table()
    seeks_of = {}
    rows = set(a.rows.split(","))
    for movie in movies:
        seeks_of[movie.name] = seek_targets(movie, 10, rng)
    for movie in movies:
        if a.movies not in movie.name:
            continue
        print("movie: %s (%s, %d frames)" % (movie.name, os.path.basename(movie.path), movie.frames),
              flush=True)
        picture_rows(movie, table, work, runs, count, seeks_of[movie.name], rows)
        if movie.audio and "audio" in rows:
            audio_row(movie, table, work, runs)
    if "write" in rows:
        writing_row(movies[2], table, work, runs, writes)
    for spec in a.windows if "windows" in rows else []:
        arch, bindir = spec.split("=", 1)
        name = {"i686": "32-bit", "x86_64": "64-bit"}.get(arch, arch)
        if not os.path.exists(os.path.join(bindir, "peers_ours.exe")):
            print("  Wine %s: no build in %s" % (name, bindir))
            continue
        windows_rows(name, bindir, [m for m in movies if m.name in WINDOWS_MOVIES and a.movies in m.name],
                     seeks_of, table, work, runs, count)
    table.report()
    print("load at the end: %.1f %.1f %.1f" % os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
