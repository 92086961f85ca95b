#!/usr/bin/env bash
# The known signals writing_test wrote (sound_format_test.cpp: a noise burst in each channel at its
# own sample), judged by readers we did not write: ffprobe reads each movie with nothing to warn
# about, at the rate and channel count the host gave (the layout named above two channels); ffmpeg's
# decode has every channel's burst where the host put it, within two samples (the encoder's priming
# skipped), and as many samples as the host gave, or at most the padding of the last coded frame
# more (ffmpeg 5.1 does not cut the end of an edit); GStreamer's decode has the bursts in place too,
# except for MP3, whose edit GStreamer 1.22 does not apply (nor to ffmpeg's own movies), and PCM
# above 65535 Hz, whose rate it reads from the 16.16 field.
# Usage: sound_sync_test.sh OUTDIR
set -uo pipefail
out=$1
[ -f "$out/sync_list" ] || { echo "FAIL: $out/sync_list missing (written by writing_test)"; exit 1; }

python3 - "$out" <<'PY'
import json, struct, subprocess, sys
out = sys.argv[1]
SPACING, START, LENGTH = 3000, 10000, 1500
LAYOUTS = {3: "3.0", 4: "4.0", 5: "5.0", 6: "5.1", 7: "6.1", 8: "7.1"}
def frame_of(profile, rate):
    if 7 <= profile <= 11: return 1024
    if profile >= 12: return 160
    if 2 <= profile <= 6: return 1152 if rate >= 32000 else 576
    return 1
def samples(raw): return struct.unpack("<%dh" % (len(raw) // 2), raw)
def lags(ref, got, channels, search=300):
    # Each channel's lag: where its burst correlates best with the decode of the same channel.
    found = []
    n = len(got) // channels
    for c in range(channels):
        at = START + SPACING * c
        burst = [ref[(at + k) * channels + c] for k in range(LENGTH)]
        energy = sum(b * b for b in burst) or 1
        def corr(lag):
            return sum(burst[k] * got[(at + lag + k) * channels + c]
                       for k in range(0, LENGTH) if 0 <= at + lag + k < n)
        coarse = max(range(-search, search + 1, 3), key=corr)
        best = max(range(coarse - 3, coarse + 4), key=corr)
        found.append((best, corr(best) / energy))
    return found
bad = 0
def fail(name, text):
    global bad
    bad += 1
    print("FAIL: %s: %s" % (name, text))
for line in open(out + "/sync_list"):
    name, profile, rate, channels, frames = line.split()
    profile, rate, channels, frames = int(profile), int(rate), int(channels), int(frames)
    movie = out + "/" + name
    ref = samples(open(movie + ".s16", "rb").read())
    probe = subprocess.run(["ffprobe", "-v", "warning", "-show_streams", "-of", "json", movie],
                           capture_output=True, text=True)
    if probe.returncode != 0 or probe.stderr.strip():
        fail(name, "ffprobe says: " + probe.stderr.strip()[:300]); continue
    stream = json.loads(probe.stdout)["streams"][0]
    if int(stream["sample_rate"]) != rate: fail(name, "rate %s" % stream["sample_rate"])
    if stream["channels"] != channels: fail(name, "%d channels" % stream["channels"])
    if channels > 2 and stream.get("channel_layout") != LAYOUTS[channels]:
        fail(name, "layout %s, not %s" % (stream.get("channel_layout"), LAYOUTS[channels]))
    # The decoders at the track's own format: nothing resampled or mixed.
    ff = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-f", "s16le", "-"],
                        capture_output=True)
    got = samples(ff.stdout)
    decoded = len(got) // channels
    limit = frames + frame_of(profile, rate)
    if not frames <= decoded < max(limit, frames + 1):
        fail(name, "ffmpeg decodes %d samples, the host gave %d" % (decoded, frames))
    found = lags(ref, got, channels)
    exact = profile == 1
    # The low-frequency channel (the fourth of 5.1, 6.1 and 7.1) keeps too little of a noise burst
    # after a lossy coding to be found.
    skip = {3} if channels >= 6 and not exact else set()
    for c, (lag, strength) in enumerate(found):
        if c in skip: continue
        if abs(lag) > (0 if exact else 2) or strength < 0.15:
            fail(name, "ffmpeg: channel %d's burst at %+d samples (match %.2f)" % (c, lag, strength))
    if exact and list(got[:len(ref)]) != list(ref): fail(name, "ffmpeg's PCM differs from the host's")
    # GStreamer 1.22 takes the rate of PCM from the description's 16.16 field, which cannot hold
    # rates above 65535 Hz (ffmpeg takes the media time scale).
    if exact and rate > 65535: continue
    gst = subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + movie, "!", "decodebin", "!",
                          "audioconvert", "!", "audio/x-raw,format=S16LE", "!", "fdsink", "fd=1"],
                         capture_output=True)
    if gst.returncode != 0:
        fail(name, "GStreamer cannot decode it"); continue
    gfound = lags(ref, samples(gst.stdout), channels, search=1300)
    if not 2 <= profile <= 6:
        for c, (lag, strength) in enumerate(gfound):
            if c in skip: continue
            if abs(lag) > 2 or strength < 0.15:
                fail(name, "GStreamer: channel %d's burst at %+d samples (match %.2f)" % (c, lag, strength))
    print("%s: ffmpeg %d samples (host %d), lags %s; GStreamer lags %s" % (
        name, decoded, frames, [l for l, _ in found], [l for l, _ in gfound]))
sys.exit(1 if bad else 0)
PY
status=$?
[ "$status" -eq 0 ] && echo "every burst where the host put it"
exit "$status"
