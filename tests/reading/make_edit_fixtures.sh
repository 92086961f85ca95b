#!/usr/bin/env bash
# Makes the movies with edit lists that the timeline tests read ("ApplyEditLists"), with Debian's
# ffmpeg, and beside each what ffmpeg itself presents of it (its mov demuxer applies edit lists):
#   NAME.mov|mp4       the movie
#   NAME.bgra          every picture ffmpeg delivers, BGRA, top row first (-vsync passthrough)
#   NAME.s16           the sound ffmpeg delivers, 16-bit little-endian at the track's rate
#   NAME.facts         "frames N" (ffprobe -count_frames), "keys I J ..." (the 0-based pictures
#                      ffprobe calls key frames), "vstart S" and "astart S" (the streams' start
#                      times in seconds, where an empty edit delays them)
# Movies: AAC, MP3 and Opus with the encoder's priming named by the edit; H.264 with B-frames (an edit
# for the composition delay) and a stream copy from 1.3 s that starts between key frames; a movie
# of exact codings (MPEG-4 video without B-frames, 16-bit PCM) whose edit lists patch_elst.py
# replaces: two edits, an empty edit at the start, an edit of rate 2.
#   real/NAME.facts    the same facts of the real-world movies with edit lists in SHAREDDIR/media
# Usage: make_edit_fixtures.sh OUTDIR [SHAREDDIR]
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=${1:?usage: make_edit_fixtures.sh OUTDIR [SHAREDDIR]}
shared=${2:-}
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
patcher=$(dirname "$self")/../support/patch_elst.py
stamp=$(cat "$self" "$patcher" "$(dirname "$self")/../support/rechunk_movie.py" | sha1sum | cut -d" " -f1)
mkdir -p "$out/real"
cd "$out"
if [ -f stamp ] && [ "$(cat stamp)" = "$stamp" ]; then exit 0; fi
rm -f ./*.mov ./*.mp4 ./*.bgra ./*.s16 ./*.facts real/* stamp

facts() {  # movie, facts file
  local movie=$1 file=$2 frames keys
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nw=1:nk=1 "$movie" | head -n 1)
  keys=$(ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=1 "$movie" |
    awk -F, '$1 == "frame" { if ($2 == 1) printf "%d ", n; n++ }')
  {
    echo "frames ${frames:-0}"
    echo "keys $keys"
    echo "vstart $(ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of default=nw=1:nk=1 "$movie" | head -n 1)"
    echo "astart $(ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of default=nw=1:nk=1 "$movie" | head -n 1)"
  } > "$file"
}

reference() {  # movie
  local movie=$1 base=${1%.*}
  ff -i "$movie" -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt bgra "$base.bgra"
  ff -i "$movie" -map 0:a:0 -f s16le -c:a pcm_s16le "$base.s16"
  facts "$movie" "$base.facts"
}

SV="-f lavfi -i testsrc=s=64x48:r=25:d=2"
A="-f lavfi -i sine=f=440:r=44100:d=2,aformat=channel_layouts=stereo"
ff $SV $A -c:v mpeg4 -g 12 -c:a aac -b:a 128k aac_priming.mp4
ff $SV $A -c:v mpeg4 -g 12 -c:a libmp3lame -b:a 128k mp3_priming.mov
ff $SV -f lavfi -i sine=f=440:r=48000:d=2 -ac 2 -c:v mpeg4 -g 12 -c:a libopus -b:a 96k opus_priming.mp4
ff -f lavfi -i testsrc=s=160x120:r=25:d=4 -f lavfi -i sine=f=440:r=44100:d=4,aformat=channel_layouts=stereo \
  -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p -c:a aac -b:a 128k h264_bf_aac.mov
ff -ss 1.3 -i h264_bf_aac.mov -c copy late_start.mov
# Exact codings, one time unit a frame, one a sample.
ff -f lavfi -i testsrc=s=64x48:r=25:d=2 $A -c:v mpeg4 -g 12 -q:v 4 -video_track_timescale 25 \
  -c:a pcm_s16le exact_base.mov
if [ -f exact_base.mov ]; then
  python3 "$patcher" exact_base.mov two_v.mov 0 400:10 400:30 &&
    python3 "$patcher" two_v.mov two_edits.mov 1 400:17640 400:52920 || fixture_failures+=(two)
  python3 "$patcher" exact_base.mov empty_v.mov 0 500:-1 2000:0 &&
    python3 "$patcher" empty_v.mov empty_start.mov 1 500:-1 2000:0 || fixture_failures+=(empty)
  python3 "$patcher" exact_base.mov rate_v.mov 0 1800:5:2 &&
    python3 "$patcher" rate_v.mov rate_two.mov 1 1800:8820:2 || fixture_failures+=(rate)
  rm -f two_v.mov empty_v.mov rate_v.mov
  # Edit lists no writer makes: each read to its end, never past what the media holds.
  hostile() {  # name, the video track's edits, the sound track's edits
    python3 "$patcher" exact_base.mov "hostile_$1_v.mov" 0 $2 &&
      python3 "$patcher" "hostile_$1_v.mov" "hostile_$1.mov" 1 $3 || fixture_failures+=("hostile_$1")
    rm -f "hostile_$1_v.mov"
  }
  hostile huge "4294967295:0" "4294967295:0"
  hostile beyond "1000:100000" "1000:100000000"
  hostile empty_only "1000:-1" "1000:-1"
  hostile long_empty "4294967295:-1 2000:0" "4294967295:-1 2000:0"
  hostile negative "1000:-2 1000:0" "1000:-5 1000:0"
  hostile zero "0:0 2000:0" "0:0 2000:0"
  hostile rate_zero "1000:20:0 1000:0" "1000:35280:0 1000:0"
  many_v="" many_a=""
  for i in $(seq 0 2999); do
    many_v="$many_v 40:$(( (i * 17) % 50 ))"
    many_a="$many_a 40:$(( ((i * 17) % 50) * 1764 ))"
  done
  hostile many "$many_v" "$many_a"
fi
for movie in aac_priming.mp4 mp3_priming.mov opus_priming.mp4 h264_bf_aac.mov late_start.mov two_edits.mov \
             empty_start.mov rate_two.mov; do
  [ -f "$movie" ] && reference "$movie"
done

# ffmpeg cuts an edit of sound after the first only at a packet's start (of PCM a whole chunk): the
# sound of the two edits is the media's, cut by ffmpeg's atrim to the edits' samples.
[ -f two_edits.mov ] && ff -ignore_editlist 1 -i exact_base.mov -filter_complex \
  "[0:a]asplit[x][y];[x]atrim=start_sample=17640:end_sample=35280[a];[y]atrim=start_sample=52920:end_sample=70560[b];[a][b]concat=n=2:v=0:a=1" \
  -f s16le -c:a pcm_s16le two_edits.s16

# Real-world movies whose chosen tracks have edit lists.
if [ -n "$shared" ]; then
  for movie in "$shared"/media/real/* "$shared"/media/today/*; do
    [ -f "$movie" ] || continue
    case "$movie" in *.mov|*.mp4|*.m4v|*.3gp|*.MOV|*.MP4) ;; *) continue ;; esac
    grep -q elst "$movie" 2>/dev/null || continue
    name=$(basename "$movie")
    facts "$movie" "real/$name.facts"
    samples=$( (ffmpeg -nostdin -v quiet -i "$movie" -map 0:a:0 -f s16le -c:a pcm_s16le -ac 1 - || true) | wc -c)
    echo "samples $((samples / 2))" >> "real/$name.facts"
    echo "$name" >> real/list
  done
fi
fixtures_finish stamp "$stamp"
