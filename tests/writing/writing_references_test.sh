#!/usr/bin/env bash
# The movies writing_test wrote, judged by readers we did not write: ffprobe reads each with nothing
# to warn about, finds the expected codecs, frame count and durations, and "stss" lists exactly
# the pictures ffmpeg decodes as intra-coded; ffmpeg's decode of the pictures against the sources
# (PSNR per profile, TIFF exact, ProRes 4444's alpha within 1) and of the sound (SNR; PCM exact);
# GStreamer demuxes and decodes every stream (H.264 through h264parse and avdec_h264, every picture);
# libquicktime reads each file's tracks: the video's coding, size, depth, rate and length (it
# decodes none of these video codings) and, for PCM and AAC, a sound it can decode.
# Usage: writing_references_test.sh OUTDIR FIXTUREDIR
set -uo pipefail
out=$1
fixtures=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -f "$out/list" ] || { echo "FAIL: $out/list missing (written by writing_test)"; exit 1; }

video_codec() { case $1 in 1) echo tiff;; [2-6]) echo mpeg4;; 8) echo svq1;; 9) echo h263;; 10) echo h264;; 11|12) echo prores;; esac; }
video_fourcc() { case $1 in 1) echo tiff;; [2-6]) echo mp4v;; 8) echo SVQ1;; 9) echo h263;; 10) echo avc1;; 11) echo apcn;; 12) echo ap4h;; esac; }
# The profile ffprobe names, for the codings that have profiles.
video_profile() { case $1 in 10) echo Main;; 11) echo Standard;; 12) echo 4444;; esac; }
audio_codec() { case $1 in 1) echo pcm_s16be pcm_s16le;; [2-6]) echo mp3;; 7|8|9|10|11) echo aac;; 1[2-5]) echo amr_nb;; esac; }
min_psnr() { case $1 in 1) echo inf;; [2-6]) echo 26;; 8) echo 17;; 9) echo 25;; 10) echo 26;; 11) echo 30;; 12) echo 60;; esac; }

declare -A mpeg4_psnr mpeg4_bytes
while read -r name vprofile aprofile width height; do
  height=${height%$'\r'}  # the Windows builds write the list with CRLF
  movie=$out/$name
  [ -f "$movie" ] || { fail "$name: not written"; continue; }
  # One ffprobe run: warnings on standard error, streams, packets and decoded frames as JSON.
  ffprobe -v warning -count_frames -show_streams -show_packets -show_frames -of json "$movie" \
    >"$out/$name.json" 2>"$out/$name.warnings" || fail "$name: ffprobe fails"
  [ -s "$out/$name.warnings" ] && fail "$name: ffprobe warns: $(head -c 300 "$out/$name.warnings")"
  verdict=$(python3 - "$out/$name.json" "$(video_codec "$vprofile")" "$(audio_codec "$aprofile")" \
    "$(video_profile "$vprofile")" <<'PY' || echo "its ffprobe reading cannot be judged"
import json, sys
probe = json.load(open(sys.argv[1]))
vcodec, acodecs, vprofile = sys.argv[2], sys.argv[3].split(), sys.argv[4]
problems = []
video = [s for s in probe["streams"] if s["codec_type"] == "video"]
audio = [s for s in probe["streams"] if s["codec_type"] == "audio"]
if len(video) != 1 or len(audio) != 1: problems.append("%d video and %d audio streams" % (len(video), len(audio)))
else:
    v, a = video[0], audio[0]
    if v["codec_name"] != vcodec: problems.append("video codec " + v["codec_name"])
    if vprofile and v.get("profile") != vprofile: problems.append("video profile %s" % v.get("profile"))
    if a["codec_name"] not in acodecs: problems.append("audio codec " + a["codec_name"])
    if v.get("nb_read_frames") != "50": problems.append("ffmpeg decodes %s frames, 50 written" % v.get("nb_read_frames"))
    if not 1.99 < float(v["duration"]) < 2.01: problems.append("video lasts %s s" % v["duration"])
    if not 1.95 < float(a["duration"]) < 2.1: problems.append("sound lasts %s s" % a["duration"])
    vi = v["index"]
    items = probe.get("packets_and_frames", [])
    keys = "".join("K" if "K" in p["flags"] else "_" for p in items if p.get("type") == "packet" and p["stream_index"] == vi)
    # ffmpeg types the pictures of intra-only codings "?".
    intra = "".join("K" if f.get("pict_type") in ("I", "?") else "_" for f in items if f.get("type") == "frame" and f["stream_index"] == vi)
    if keys != intra: problems.append("key flags %s, intra pictures %s" % (keys, intra))
print("; ".join(problems))
PY
)
  [ -z "$verdict" ] || fail "$name: $verdict"
  psnr=$(ffmpeg -nostdin -hide_banner -i "$movie" -f rawvideo -pix_fmt bgra -s 160x120 -r 25 -i "$fixtures/source.bgra" \
           -lavfi "[0:v]scale=160:120:flags=neighbor,settb=1/25,setpts=N,format=bgra[a];[1:v]settb=1/25,setpts=N,format=bgra[b];[a][b]psnr" -f null - 2>&1 |
         sed -n 's/.*PSNR.* average:\([^ ]*\).*/\1/p' | tail -1)
  minimum=$(min_psnr "$vprofile")
  if [ "$width" = 160 ] && [ "$aprofile" = 1 ]; then
    if [ -z "$psnr" ]; then fail "$name: no PSNR from ffmpeg"
    elif [ "$minimum" = inf ]; then [ "$psnr" = inf ] || fail "$name: TIFF decodes with PSNR $psnr"
    elif [ "$psnr" != inf ] && ! awk -v p="$psnr" -v m="$minimum" 'BEGIN { exit !(p >= m) }'; then
      fail "$name: PSNR $psnr below $minimum"
    fi
    echo "$name: ffmpeg's PSNR $psnr dB"
    case $vprofile in [2-6])
      mpeg4_psnr[$vprofile]=$psnr
      mpeg4_bytes[$vprofile]=$(python3 -c '
import json, sys
probe = json.load(open(sys.argv[1]))
v = [s["index"] for s in probe["streams"] if s["codec_type"] == "video"][0]
print(sum(int(p["size"]) for p in probe.get("packets_and_frames", []) if p.get("type") == "packet" and p["stream_index"] == v))
' "$out/$name.json")
    esac
  fi

  gst-launch-1.0 -q filesrc location="$movie" ! qtdemux name=d d.video_0 ! queue ! decodebin ! fakesink \
    d.audio_0 ! queue ! decodebin ! fakesink >/dev/null 2>&1 || fail "$name: GStreamer cannot decode it"
  if [ "$vprofile" = 10 ]; then
    # GStreamer's own path for H.264 (its parser, libav's decoder), every picture decoded.
    rm -f "$out/$name.i420"
    gst-launch-1.0 -q filesrc location="$movie" ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! \
      video/x-raw,format=I420 ! filesink location="$out/$name.i420" >/dev/null 2>&1 ||
      fail "$name: GStreamer's avdec_h264 cannot decode it"
    bytes=$(stat -c %s "$out/$name.i420" 2>/dev/null || echo 0)
    [ "$bytes" = $((50 * width * height * 3 / 2)) ] ||
      fail "$name: GStreamer's avdec_h264 decodes $bytes bytes, not 50 pictures"
    rm -f "$out/$name.i420"
  fi
  # libquicktime (Debian's, without FFmpeg's plugin) decodes none of the video codings written
  # here (ffmpeg-made movies of them read the same "not supported"); it reads each video track's
  # coding, size, depth (32 with ProRes 4444's alpha), rate and length, and it decodes PCM and AAC.
  info=$(qtinfo "$movie" 2>&1)
  grep -q "1 audio track" <<<"$info" && grep -q "1 video track" <<<"$info" ||
    fail "$name: libquicktime reads: $(grep -E 'track' <<<"$info" | tr '\n' ' ')"
  video=$(sed -n '/video tracks/,/text tracks/p' <<<"$info" | grep -E 'depth|rate|length|compressor' | tr -s ' \n' ' ')
  depth=24
  case $vprofile in 1|12) depth=32;; esac
  expected=" ${width}x$height, depth $depth rate 25.000000 [600:24] constant length 50 frames compressor $(video_fourcc "$vprofile"). "
  [ "$video" = "$expected" ] || fail "$name: libquicktime reads the video as '$video', expected '$expected'"
  case $aprofile in 1|[7-9]|1[01])
    sed -n '/audio tracks/,/video tracks/p' <<<"$info" | grep -q '^ *supported\.' ||
      fail "$name: libquicktime cannot decode its sound: $(tr -s ' \n' ' ' <<<"$info")";;
  esac
done < "$out/list"

# The MPEG-4 profiles run from the highest quality down: from each profile to the next, both the
# picture quality (ffmpeg's PSNR) and the video's size fall.
for p in 3 4 5 6; do
  q=$((p - 1))
  if [ -z "${mpeg4_psnr[$p]:-}" ] || [ -z "${mpeg4_psnr[$q]:-}" ]; then
    fail "MPEG-4 profiles $q and $p: not both measured"; continue
  fi
  awk -v a="${mpeg4_psnr[$q]}" -v b="${mpeg4_psnr[$p]}" 'BEGIN { exit !(b < a) }' ||
    fail "MPEG-4 profile $p: PSNR ${mpeg4_psnr[$p]} not below profile $q's ${mpeg4_psnr[$q]}"
  [ "${mpeg4_bytes[$p]}" -lt "${mpeg4_bytes[$q]}" ] ||
    fail "MPEG-4 profile $p: ${mpeg4_bytes[$p]} bytes, not fewer than profile $q's ${mpeg4_bytes[$q]}"
  echo "MPEG-4 profile $p: ${mpeg4_psnr[$p]} dB, ${mpeg4_bytes[$p]} bytes"
done

# The sound of the movies with TIFF pictures, decoded by ffmpeg, against what was written: PCM
# exactly, the coded sound by its SNR at the delay the encoder adds.
python3 - "$out" "$fixtures" <<'PY' || failures=$((failures + 1))
import subprocess, sys, struct, math
out, fixtures = sys.argv[1], sys.argv[2]
def decode(movie, rate, channels):
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-map", "0:a", "-f", "s16le",
                          "-ar", str(rate), "-ac", str(channels), "-"], capture_output=True, check=True).stdout
    return struct.unpack("<%dh" % (len(raw) // 2), raw)
def load(name):
    raw = open(fixtures + "/" + name, "rb").read()
    return struct.unpack("<%dh" % (len(raw) // 2), raw)
bad = 0
for profile, rate, channels, source, minimum in [(1, 44100, 2, "source.s16", None), (4, 44100, 2, "source.s16", 20),
                                                (9, 44100, 2, "source.s16", 20), (13, 8000, 1, "source_8000m.s16", 5)]:
    ref = load(source)
    got = decode("%s/v1_160x120_a%d.mov" % (out, profile), rate, channels)
    if minimum is None:
        if list(got[:len(ref)]) != list(ref):
            print("FAIL: PCM sound differs from what was written"); bad += 1
        continue
    # The encoder's delay: the offset (in sample frames) that matches a stretch of the source best;
    # the SNR is then taken over the middle 1.5 s.
    start, length = channels * rate // 4, channels * rate // 50
    def match(offset):
        return sum((ref[i] - got[i + offset * channels]) ** 2 for i in range(start, start + length))
    best = min(range(0, 3000), key=match)
    span = range(start, channels * rate * 7 // 4)
    signal = sum(ref[i] ** 2 for i in span)
    noise = sum((ref[i] - got[i + best * channels]) ** 2 for i in span) or 1
    snr = 10 * math.log10(signal / noise)
    print("audio profile %d: delay %d frames, SNR %.1f dB" % (profile, best, snr))
    if snr < minimum:
        print("FAIL: audio profile %d SNR %.1f below %d" % (profile, snr, minimum)); bad += 1
sys.exit(1 if bad else 0)
PY

# ProRes 4444's alpha as ffmpeg decodes it: the fourth bytes written, within 1 (alpha is coded
# from 10 bits, as in ffmpeg's own encode).
python3 - "$out" <<'PY' || fail "ProRes 4444 alpha"
import subprocess, sys
out = sys.argv[1]
written = open(out + "/alpha_source.bgra", "rb").read()
decoded = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", out + "/alpha_prores4444.mov",
                          "-f", "rawvideo", "-pix_fmt", "bgra", "-"], capture_output=True, check=True).stdout
if len(decoded) != len(written):
    print("ffmpeg decodes %d bytes of pictures, %d written" % (len(decoded), len(written))); sys.exit(1)
worst = max(abs(written[i] - decoded[i]) for i in range(3, len(written), 4))
print("ProRes 4444: alpha in ffmpeg's decode within %d of what was written" % worst)
sys.exit(1 if worst > 1 else 0)
PY

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all written movies pass"
