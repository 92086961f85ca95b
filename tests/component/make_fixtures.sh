#!/usr/bin/env bash
# Makes the movies the component tests open, with Debian's ffmpeg, and beside each movie what ffprobe
# reads from it (one "kind|key=value|..." line per stream and per packet):
#   NAME.mov|mp4|3gp   the movie
#   NAME.probe         ffprobe -show_streams -show_packets -of compact
# The real-world movies of the shared folder are probed in place into real/NAME.probe.
# A stamp of this script's content lets a second run with the same script do nothing.
# Usage: make_fixtures.sh OUTDIR [SHAREDDIR]
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=${1:?usage: make_fixtures.sh OUTDIR [SHAREDDIR]}
shared=${2:-}
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
stamp=$(cat "$self" "$(dirname "$self")/../support/turn_matrix.py" | sha1sum | cut -d" " -f1)
mkdir -p "$out/real"
cd "$out"
if [ -f stamp ] && [ "$(cat stamp)" = "$stamp" ]; then exit 0; fi
rm -f ./*.mov ./*.mp4 ./*.3gp ./*.probe ./*.txt real/*.probe ./*.shown ./*.edits today/*.shown today/*.edits list stamp

V="-f lavfi -i testsrc=s=160x120:r=25:d=2"
A="-f lavfi -i sine=f=440:r=44100:d=2"
A22="-f lavfi -i sine=f=440:r=22050:d=2"

# name, then ffmpeg arguments (inputs first, then output options)
make() {
  local file=$1; shift
  ff "$@" "$file"
  echo "$file" >> list
}
make mov_mp4v_aac.mov        $V $A -c:v mpeg4 -g 12 -c:a aac -ac 2
make mp4_mp4v_aac.mp4        $V $A -c:v mpeg4 -g 10 -c:a aac
make mp4_mp4v_aac_fast.mp4   $V $A -c:v mpeg4 -g 10 -c:a aac -movflags faststart
make 3gp_h263_aac.3gp        -f lavfi -i testsrc=s=176x144:r=15:d=2 $A22 -c:v h263 -c:a aac -ar 22050 -ac 1
make mov_svq1_s16be.mov      $V $A -c:v svq1 -c:a pcm_s16be -ac 2
make mov_mjpeg_s16le.mov     $V $A -c:v mjpeg -q:v 6 -c:a pcm_s16le -ac 2 -movflags faststart
make mov_h263_u8.mov         -f lavfi -i testsrc=s=176x144:r=25:d=2 $A22 -c:v h263 -c:a pcm_u8
make mov_mp4v_ima4.mov       $V $A -c:v mpeg4 -c:a adpcm_ima_qt -ac 2
make mov_mp4v_alaw.mov       $V $A -c:v mpeg4 -c:a pcm_alaw
make mov_mp4v_ulaw.mov       $V $A -c:v mpeg4 -c:a pcm_mulaw -movflags faststart
make mov_mp4v_mp3.mov        $V $A -c:v mpeg4 -c:a libmp3lame -b:a 96k
make mp4_mp4v_only.mp4       $V -c:v mpeg4 -g 5
make mov_aac_only.mov        $A -c:a aac
# 2000 frames per second: beyond what the MPEG-4 video codec component accepts.
make mov_mp4v_2000fps.mov    -f lavfi -i testsrc=s=64x48:r=2000:d=0.05 -c:v mpeg4

# Two video tracks and one sound track of chosen lengths, for the track choice: small pictures at
# 5 frames per second keep them small. name, first video seconds, second video seconds, sound seconds
# (0: no sound).
two_video() {
  local file=$1 first=$2 second=$3 sound=$4
  local inputs=(-f lavfi -i "testsrc=s=64x48:r=5:d=$first" -f lavfi -i "testsrc=s=96x64:r=5:d=$second")
  local maps=(-map 0:v -map 1:v)
  if [ "$sound" != 0 ]; then
    inputs+=(-f lavfi -i "sine=f=440:r=8000:d=$sound")
    maps+=(-map 2:a)
  fi
  make "$file" "${inputs[@]}" "${maps[@]}" -c:v mpeg4 -c:a aac -ac 1
}
two_video two_video_9_20_sound_20.mov 9 20 20
two_video two_video_18_20_sound_20.mov 18 20 20
two_video two_video_9_20_sound_9.mov 9 20 9
two_video two_video_9_20_silent.mov 9 20 0

# How the header says pictures are shown: turned and mirrored track matrices (patched in), a pixel
# aspect ratio ("pasp"), timecode tracks (drop-frame at 29.97, and at 25); beside each movie what
# ffprobe reads of them, NAME.shown: "rotation|sample aspect ratio|timecode" (rotation counted
# counter-clockwise, as ffmpeg counts it).
S="-f lavfi -i testsrc=s=64x48:r=25:d=0.4"
make shown_plain.mov   $S -c:v mpeg4
for form in 90 180 270 mirror; do
  python3 "$(dirname "$self")/../support/turn_matrix.py" shown_plain.mov "shown_$form.mov" "$form" 64 48 &&
    echo "shown_$form.mov" >> list
done
make shown_sar4_3.mov  $S -c:v mpeg4 -vf setsar=4/3
make shown_tc_df.mov   -f lavfi -i testsrc=s=64x48:r=30000/1001:d=0.4 -c:v mpeg4 -timecode "01:02:03;04"
make shown_tc_df19.mov -f lavfi -i testsrc=s=64x48:r=30000/1001:d=0.4 -c:v mpeg4 -timecode "00:19:00;02"
make shown_tc_25.mov   $S -c:v mpeg4 -timecode 10:59:59:24
shown() {
  local movie=$1 output=$2
  {
    ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation -of csv=p=0 "$movie" |
      grep -oE '^-?[0-9]+' | head -n 1 | tr -d '\n'
    printf '|'
    ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio -of csv=p=0 "$movie" |
      grep -oE '^([0-9]+:[0-9]+|N/A)' | head -n 1 | tr -d '\n'
    printf '|'
    ffprobe -v error -select_streams v:0 -show_entries stream_tags=timecode -of csv=p=0 "$movie" |
      grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}[:;][0-9]{2}' | head -n 1 | tr -d '\n'
    printf '\n'
  } > "$output" || true
}
for f in shown_*.mov; do shown "$f" "${f%.*}.shown"; done
mkdir -p today
if [ -n "$shared" ] && [ -d "$shared/media/today" ]; then
  for f in "$shared"/media/today/*.mov "$shared"/media/today/*.mp4; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    shown "$f" "today/${name%.*}.shown"
  done
fi

# The edit lists as ffmpeg's demuxer reads them (its trace), NAME.edits: one "KIND|duration|media
# time|rate" line per edit, KIND the track's stream type (video, audio).
edits() {
  local movie=$1 output=$2
  ffprobe -v trace "$movie" 2>&1 | python3 -c '
import re, subprocess, sys
kinds = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                        "csv=p=0", sys.argv[1]], capture_output=True, text=True).stdout.split()
track = None
for line in sys.stdin:
    m = re.search(r"track\[(\d+)\]\.edit_count", line)
    if m:
        track = int(m.group(1))
    m = re.search(r"\] duration=(\d+) time=(-?\d+) rate=([0-9.]+)", line)
    if m and track is not None and track < len(kinds):
        print("|".join([kinds[track]] + list(m.groups())))
' "$movie" > "$output" || true
}
edits mov_mp4v_aac.mov mov_mp4v_aac.edits
edits shown_plain.mov shown_plain.edits
if [ -n "$shared" ] && [ -d "$shared/media/today" ]; then
  for f in "$shared"/media/today/td1[6789]_*.mp4; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    edits "$f" "today/${name%.*}.edits"
  done
fi

printf 'This is a text file, not a movie.\n' > not_a_movie.txt

for f in $(cat list); do probe "$f" "${f%.*}.probe"; done
if [ -n "$shared" ] && [ -d "$shared/media/real" ]; then
  for f in "$shared"/media/real/*.mov "$shared"/media/real/*.mp4 "$shared"/media/real/*.3gp "$shared"/media/real/*.m4a; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    probe "$f" "real/${name%.*}.probe"
  done
fi
fixtures_finish stamp "$stamp"
