#!/usr/bin/env bash
# zepqt transcode as a person uses it, on an ffmpeg-made movie: the defaults (MPEG-4 and AAC at the
# source's size, rate and sound format), other profiles, sizes and rates, sound or pictures left
# out, each read by ffprobe without warnings; the header first and the brand and tags by the file's
# name; a profile without a compressor, or a sound format the coding cannot carry, fails with the
# component's text, a non-zero exit and no file; bad arguments exit 2.
# Usage: zepqt_transcode_test.sh FIXTUREDIR OUTDIR ZEPQT [RUNNER...]  (RUNNER runs zepqt.exe under Wine)
set -uo pipefail
fixtures=$1 out=$2; shift 2
zepqt=("$@")
support=$(cd "$(dirname "$0")/../support" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source=$fixtures/source.mov
[ -f "$source" ] || { echo "FAIL: fixture missing: $source (made by the writing_fixtures test)"; exit 1; }

# name, options, then what ffprobe must read: video "codec WxH frames" or "-", audio "codec rate channels" or "-"
check() {
  local name=$1 options=$2 video=$3 audio=$4 movie=$out/transcode_$1.mov
  rm -f "$movie"
  # shellcheck disable=SC2086
  "${zepqt[@]}" transcode "$source" "$movie" $options >/dev/null 2>"$out/transcode_$name.err" ||
    { fail "$name: exited $?: $(cat "$out/transcode_$name.err")"; return; }
  local warnings got
  warnings=$(ffprobe -v warning "$movie" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: ffprobe warns: $warnings"
  got=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames \
          -of csv=p=0 "$movie" | tr ',' ' ' | sed 's/ \([0-9]*\) \([0-9]*\) / \1x\2 /')
  [ "${got:--}" = "$video" ] || fail "$name: video '$got', expected '$video'"
  got=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$movie" | tr ',' ' ')
  [ "${got:--}" = "$audio" ] || fail "$name: sound '$got', expected '$audio'"
}

# The source has 50 frames; the MPEG-4 decoder's set-up takes the first, so 49 pictures are read.
check defaults "" "mpeg4 160x120 49" "aac 44100 2"
check h263_amr "--video-profile 9 --audio-profile 13 --size 176x144" "h263 176x144 49" "amr_nb 8000 1"
check half_rate "--video-profile 1 --audio-profile 1 --rate 12.5" "tiff 160x120 25" "pcm_s16le 44100 2"
check mp3_mono "--video-profile 8 --audio-profile 4 --audio-rate 22050 --audio-channels 1" "svq1 160x120 49" "mp3 22050 1"
check no_audio "--no-audio" "mpeg4 160x120 49" "-"
check h264 "--video-profile 10" "h264 160x120 49" "aac 44100 2"
check prores422 "--video-profile 11 --no-audio" "prores 160x120 49" "-"
check prores4444 "--video-profile 12 --no-audio" "prores 160x120 49" "-"
# The channels and rate asked for are written as they are where the coding carries them (7.1 AAC,
# 6-channel PCM at 96 kHz); where it cannot (5.1 or 96 kHz MP3) the transcode fails with the
# component's text and leaves no file.
check aac_8 "--audio-channels 8" "mpeg4 160x120 49" "aac 44100 8"
check pcm_6_96k "--video-profile 1 --audio-profile 1 --audio-channels 6 --audio-rate 96000" "tiff 160x120 49" "pcm_s16le 96000 6"
for refused in "--audio-profile 4 --audio-channels 6" "--audio-profile 4 --audio-rate 96000"; do
  rm -f "$out/transcode_refused.mov"
  # shellcheck disable=SC2086
  text=$("${zepqt[@]}" transcode "$source" "$out/transcode_refused.mov" $refused 2>&1 | tr -d '\r')
  status=${PIPESTATUS[0]}
  [ "$status" -ne 0 ] || fail "$refused exits 0"
  grep -q "Invalid argument." <<<"$text" || fail "$refused says: $text"
  [ ! -e "$out/transcode_refused.mov" ] || fail "$refused leaves a file"
done

rm -f "$out/transcode_svq3.mov"
text=$("${zepqt[@]}" transcode "$source" "$out/transcode_svq3.mov" --video-profile 7 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
[ "$status" -ne 0 ] || fail "Sorenson Video 3 exits 0"
grep -q "Video format unsupported." <<<"$text" || fail "Sorenson Video 3 says: $text"
[ ! -e "$out/transcode_svq3.mov" ] || fail "Sorenson Video 3 leaves a file"

# An output that is the input, by its own name, a symbolic link or a hard link: refused before
# anything is written, the input untouched.
self=$out/transcode_self.mov
rm -f "$self" "$out/transcode_self_symbolic.mov" "$out/transcode_self_hard.mov"
cp "$source" "$self"
ln -s transcode_self.mov "$out/transcode_self_symbolic.mov"
ln "$self" "$out/transcode_self_hard.mov"
sum=$(sha256sum <"$self")
for target in "$self" "$out/transcode_self_symbolic.mov" "$out/transcode_self_hard.mov"; do
  text=$("${zepqt[@]}" transcode "$self" "$target" 2>&1 | tr -d '\r')
  status=${PIPESTATUS[0]}
  [ "$status" -ne 0 ] || fail "transcode onto its own input ($(basename "$target")) exits 0"
  grep -q "File access error." <<<"$text" || fail "transcode onto its own input ($(basename "$target")) says: $text"
  [ "$(sha256sum <"$self")" = "$sum" ] || fail "transcode onto its own input ($(basename "$target")) changed it"
  [ ! -e "$target.journal" ] || fail "transcode onto its own input ($(basename "$target")) left a journal"
done
ffprobe -v error "$self" >/dev/null 2>&1 || fail "the input no longer reads after the refused transcodes"

# A file another process holds for writing (as a writer of ours holds it: an exclusive lock) is
# not written over. Native only: under Wine the other process's hold is Wine's own sharing.
if [[ "${zepqt[0]}" != *wine-run* ]]; then
  held=$out/transcode_held.mov
  printf 'held by another writer' >"$held"
  hold='
import fcntl, subprocess, sys
with open(sys.argv[1], "rb") as f:
    fcntl.flock(f, fcntl.LOCK_EX)
    done = subprocess.run(sys.argv[2:], capture_output=True, text=True)
print(done.stdout + done.stderr)
sys.exit(done.returncode)'
  text=$(python3 -c "$hold" "$held" "${zepqt[@]}" transcode "$source" "$held" 2>&1)
  status=$?
  [ "$status" -ne 0 ] || fail "transcode into a file another writer holds exits 0"
  grep -q "File access error." <<<"$text" || fail "transcode into a held file says: $text"
  [ "$(cat "$held")" = "held by another writer" ] || fail "transcode into a held file changed it"
fi

# The NTSC rates of ffmpeg-made sources are kept exactly: ffprobe reads the source's rate, a time
# base of n x 1000 and 1001 units a frame (a duration of 1000 units made them run 0.1 % fast).
for rate in 24000/1001 30000/1001 60000/1001; do
  name=ntsc_${rate%%/*}
  ntsc=$out/transcode_${name}_source.mov movie=$out/transcode_$name.mov
  rm -f "$ntsc" "$movie"
  ffmpeg -nostdin -hide_banner -v error -f lavfi -i "testsrc=size=160x120:rate=$rate" -frames:v 12 \
    -c:v mpeg4 -y "$ntsc" || { fail "$name: ffmpeg could not make the source"; continue; }
  "${zepqt[@]}" transcode "$ntsc" "$movie" --no-audio >/dev/null 2>"$out/transcode_$name.err" ||
    { fail "$name: exited $?: $(cat "$out/transcode_$name.err")"; continue; }
  got=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,avg_frame_rate,time_base,duration_ts,nb_frames \
          -of csv=p=0 "$movie")
  IFS=, read -r r avg base units frames <<<"$got"
  [ "$r,$avg,$base" = "$rate,$rate,1/${rate%%/*}" ] || fail "$name: rate, average rate and time base '$r,$avg,$base'"
  [ -n "$frames" ] && [ "$frames" -gt 0 ] && [ "$units" = "$((frames * 1001))" ] ||
    fail "$name: $units units for $frames frames, expected 1001 each"
done

# The header first (--fast-start) and the tags, by the file's name: ffprobe reads the brand, the
# colour the encoders were fed (libswscale's BT.601 matrix at studio range, from RGB pictures
# tagged with BT.709's primaries and transfer; QuickTime's "nclc" carries no range) and square
# pixels; the top-level atoms, walked by their sizes, have "moov" before "mdat" only with
# --fast-start; ffmpeg decodes the same frames and sound from both; GStreamer and libquicktime
# read the movie written with its header first.
top_level() { python3 "$support/top_level_atoms.py" "$1"; }
decoded() { ffmpeg -nostdin -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#'; }
# A .3gp is 3GPP Release 4 with H.263 or MPEG-4 video, Release 6 ("3gp6", as ffmpeg brands it) with
# H.264, which Release 6 brought in; the writer learns the coding only after the file is begun.
for layout in "mov mp42 -" "mp4 mp42 -" "3gp 3gp4 9" "3gp 3gp4 2" "3gp 3gp6 10"; do
  read -r ext brand profile <<<"$layout"
  [ "$ext" = mov ] && brand="qt  "
  options="" name=$ext
  [ "$ext" = 3gp ] && options="--video-profile $profile --audio-profile 13 --size 176x144" name=$ext-$profile
  last=$out/transcode_last-$name.$ext first=$out/transcode_first-$name.$ext
  rm -f "$last" "$first"
  # shellcheck disable=SC2086
  "${zepqt[@]}" transcode "$source" "$last" $options >/dev/null 2>&1 || { fail "$name: transcode failed"; continue; }
  # shellcheck disable=SC2086
  "${zepqt[@]}" transcode "$source" "$first" $options --fast-start >/dev/null 2>&1 ||
    { fail "$name --fast-start: transcode failed"; continue; }
  warnings=$(ffprobe -v warning "$first" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name --fast-start: ffprobe warns: $warnings"
  for movie in "$last" "$first"; do
    got=$(ffprobe -v error -show_entries format_tags=major_brand,compatible_brands -of csv=p=0 "$movie")
    [[ $got == "$brand,$brand"* ]] || fail "$name: brands '$got' of ${movie##*/}, expected $brand first"
  done
  range=tv
  [ "$ext" = mov ] && range=unknown
  got=$(ffprobe -v error -select_streams v:0 -show_entries \
          stream=sample_aspect_ratio,color_space,color_primaries,color_transfer,color_range -of csv=p=0 "$first")
  [ "$got" = "1:1,$range,smpte170m,bt709,bt709" ] || fail "$name: aspect and colour '$got'"
  [[ $(top_level "$first") == "ftyp moov free wide mdat" ]] || fail "$name --fast-start: atoms $(top_level "$first")"
  [[ $(top_level "$last") == "ftyp wide mdat moov" ]] || fail "$name: atoms $(top_level "$last")"
  theirs=$(decoded "$last")
  [ -n "$theirs" ] && [ "$(decoded "$first")" = "$theirs" ] || fail "$name --fast-start: ffmpeg decodes other frames"
  gst=$(gst-discoverer-1.0 "$first" 2>&1)
  grep -qi "video" <<<"$gst" && grep -qi "audio" <<<"$gst" || fail "$name --fast-start: gst-discoverer: $gst"
done
qt=$(qtinfo "$out/transcode_first-mov.mov" 2>&1)
grep -q "1 audio tracks" <<<"$qt" && grep -q "1 video tracks" <<<"$qt" || fail "--fast-start: qtinfo: $qt"

"${zepqt[@]}" transcode "$source" >/dev/null 2>&1
[ $? -eq 2 ] || fail "one file name does not exit 2"
"${zepqt[@]}" transcode "$source" "$out/x.mov" --video-profile 13 >/dev/null 2>&1
[ $? -eq 2 ] || fail "video profile 13 does not exit 2"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "zepqt transcode: all cases pass"
