#!/usr/bin/env bash
# Makes the movies the reading tests read, with Debian's ffmpeg, and beside each what libavcodec
# itself decodes from it, as the reference:
#   NAME.mov|mp4|3gp    the movie
#   NAME.bgra           every video frame as ffmpeg decodes it, BGRA, top row first, frame after frame
#   NAME.s16            the sound as ffmpeg decodes it at the track's rate and channels, 16-bit little-endian
#   NAME.22050m.s16     the same resampled to 22050 Hz mono
#   NAME.1ch.s16, NAME.2ch.s16  of some, the same mixed to one or two channels at the track's rate
#   truncated/NAME-P.EXT  copies cut to P percent of their length
#   snd_unknown.mov     a movie whose sound coding no decoder knows
#   only_*.mov|mp4      sound without pictures, in each coding, with NAME.s16
# A stamp of this script's content lets a second run with the same script do nothing.
#   real/NAME.bgra      libavcodec's frames of some movies from other writers in SHAREDDIR/media/real
#   NAME.colour         of some, the first picture's pixel format, range and colour space (ffprobe)
#   turn_*.mov          pictures turned or mirrored by the track matrix, with NAME.bgra as ffmpeg
#                       shows them and NAME.size ("WIDTHxHEIGHT"); today/NAME.shown.bgra and .size
#                       the same of the turned phone movies in SHAREDDIR/media/today
# Usage: make_fixtures.sh OUTDIR [SHAREDDIR]
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=${1:?usage: make_fixtures.sh OUTDIR [SHAREDDIR]}
shared=${2:-}
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
rechunk=$(dirname "$self")/../support/rechunk_movie.py
turnmatrix=$(dirname "$self")/../support/turn_matrix.py
stamp=$(cat "$self" "$rechunk" "$turnmatrix" | sha1sum | cut -d" " -f1)
mkdir -p "$out/truncated" "$out/real" "$out/today"
cd "$out"
if [ -f stamp ] && [ "$(cat stamp)" = "$stamp" ]; then exit 0; fi
rm -f ./*.mov ./*.mp4 ./*.3gp ./*.bgra ./*.s16 ./*.size ./*.colour truncated/* real/* today/* list stamp


# Pictures with motion and a counter; 2 s of a tone.
V="-f lavfi -i testsrc=s=160x120:r=25:d=2"
A="-f lavfi -i sine=f=440:r=44100:d=2,aformat=channel_layouts=stereo"

make() {
  local file=$1; shift
  ff "$@" "$file"
  echo "$file" >> list
}
# Video codings (sound where it serves a test)
make mp4v_aac.mov       $V $A -c:v mpeg4 -g 12 -c:a aac -b:a 128k
make h263_s16le.mov     -f lavfi -i testsrc=s=176x144:r=25:d=2 $A -c:v h263 -g 12 -c:a pcm_s16le
make svq1_s16be.mov     $V $A -c:v svq1 -g 12 -c:a pcm_s16be
make mjpeg_s16le.mov    $V $A -c:v mjpeg -q:v 4 -c:a pcm_s16le
make png_90x60.mov      -f lavfi -i testsrc=s=90x60:r=25:d=1 -c:v png -pix_fmt rgb24
make qtrle_96x64.mov    -f lavfi -i testsrc=s=96x64:r=25:d=1 -c:v qtrle -pix_fmt rgb24
make short_sound.mov    -f lavfi -i testsrc=s=64x48:r=25:d=2 -f lavfi -i sine=f=440:r=8000:d=1.5 -c:v mjpeg -q:v 4 -c:a pcm_s16le
# Codings of today: B-frames in presentation order (movie header last or first, fragmented, and
# HEVC in open groups of pictures, as x265 makes them)
make h264_bf.mp4        $V -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p
make h264_bf_first.mov  $V -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p -movflags +faststart
make h264_bf_aac.mp4    $V $A -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p -c:a aac -b:a 128k
make h264_bf_frag.mp4   $V -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p \
  -movflags +frag_keyframe+empty_moov
make hevc_bf.mp4        $V -c:v libx265 -tag:v hvc1 -g 12 -pix_fmt yuv420p \
  -x265-params log-level=error:bframes=3
# MPEG-4 video with B-frames (open groups of pictures, as ffmpeg's encoder makes them)
make mp4v_bf.mov        $V -c:v mpeg4 -bf 2 -g 12
make mp4v_bf_first.mp4  $V -c:v mpeg4 -bf 2 -g 12 -movflags +faststart
# IMX (MPEG-2 4:2:2 intra) as ffmpeg writes it: a 720x576 description over 720x512 pictures
# Constant-size video laid out as QuickTime writes it: several samples to a chunk, each chunk on a
# boundary of 512 (DV) or 128 bytes (uncompressed) with filler between the chunks.
ff -f lavfi -i testsrc2=s=720x480:r=30000/1001 -frames:v 26 -c:v dvvideo -pix_fmt yuv411p dv_packed.mov
python3 "$rechunk" dv_packed.mov dv_gaps.mov 5 512 1000 && echo dv_gaps.mov >> list
ff -f lavfi -i testsrc2=s=160x120:r=25 -frames:v 26 -c:v rawvideo -pix_fmt yuyv422 -tag:v yuv2 \
  yuv2_packed.mov
python3 "$rechunk" yuv2_packed.mov yuv2_gaps.mov 4 128 300 && echo yuv2_gaps.mov >> list
# Colours that the stream or only the sample description's "colr" tells (BT.709, full range)
T709="-colorspace bt709 -color_primaries bt709 -color_trc bt709"
make h264_bt709.mov     $V -c:v libx264 -preset fast -bf 2 -g 12 -pix_fmt yuv420p $T709
make mp4v_bt709.mov     $V -c:v mpeg4 -g 12 $T709
make mp4v_bt709_full.mp4 $V -c:v mpeg4 -g 12 $T709 -color_range pc
make mx5p_imx.mov       -f lavfi -i testsrc=s=720x512:r=25:d=0.2 -c:v mpeg2video -g 1 -pix_fmt yuv422p -tag:v mx5p
make mjpeg_30fps.mov    -f lavfi -i testsrc=s=64x48:r=30:d=2 -c:v mjpeg -q:v 4
# Sound codings (a small mp4v picture beside them: a movie without pictures does not open)
SV="-f lavfi -i testsrc=s=64x48:r=25:d=2"
make snd_alaw.mov       $SV $A -c:v mpeg4 -c:a pcm_alaw
make snd_ulaw.mov       $SV $A -c:v mpeg4 -c:a pcm_mulaw
make snd_ima4.mov       $SV $A -c:v mpeg4 -c:a adpcm_ima_qt
make snd_imawav.mov     $SV $A -c:v mpeg4 -c:a adpcm_ima_wav
make snd_s16be_mono.mov $SV -f lavfi -i sine=f=440:r=22050:d=2 -c:v mpeg4 -c:a pcm_s16be
# Six channels (5.1), a tone of its own in each.
make snd_s16le_51.mov   $SV -f lavfi -i "aevalsrc=0.5*sin(2*PI*330*t)|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.5*sin(2*PI*770*t)|0.5*sin(2*PI*880*t):s=48000:d=2:c=5.1" -c:v mpeg4 -c:a pcm_s16le
make snd_mp3.mov        $SV $A -c:v mpeg4 -c:a libmp3lame -b:a 128k
make snd_ac3.mp4        $SV $A -c:v mpeg4 -c:a ac3
make snd_eac3.mp4       $SV $A -c:v mpeg4 -c:a eac3
make snd_flac.mp4       $SV $A -c:v mpeg4 -c:a flac -strict -2
make snd_aac.mp4        $SV $A -c:v mpeg4 -c:a aac -b:a 128k
# 96 kHz does not fit the description's rate field: ffmpeg writes 0 there, the "esds" has the rate.
make snd_aac96k_mono.mp4 $SV -f lavfi -i sine=f=440:r=96000:d=2 -c:v mpeg4 -c:a aac -ac 1
# More channels than two, a tone of its own in each: 3.0 (the centre third) and 5.1 (LFE fourth).
tones() {  # layout, then one frequency per channel
  local layout=$1; shift
  local exprs=() f
  for f in "$@"; do exprs+=("0.4*sin($f*2*PI*t)"); done
  local IFS='|'
  echo "aevalsrc=${exprs[*]}:s=44100:d=2:c=$layout"
}
make snd_aac_3ch.mp4    $SV -f lavfi -i "$(tones 3.0 440 660 880)" -c:v mpeg4 -c:a aac -b:a 192k
make snd_aac_51.mp4     $SV -f lavfi -i "$(tones 5.1 440 550 660 110 770 990)" -c:v mpeg4 -c:a aac -b:a 256k
# Packets without a length of their own: ALAC (16-bit in a QuickTime movie, its cookie inside
# "wave"; 24-bit mono in MP4) and Opus (libopus in MP4; ffmpeg's own encoder, mono, whose packets
# all have one size, in a movie branded QuickTime: ffmpeg writes Opus only into MP4 files).
O="-f lavfi -i sine=f=440:r=48000:d=2"
make snd_alac.mov       $SV $A -c:v mpeg4 -c:a alac
make snd_alac24_mono.mp4 $SV -f lavfi -i sine=f=330:r=44100:d=2 -c:v mpeg4 -c:a alac -sample_fmt s32p
make snd_opus.mp4       $SV $O -ac 2 -c:v mpeg4 -c:a libopus -b:a 96k
make snd_opus_mono.mov  $SV $O -c:v mpeg4 -c:a opus -strict -2 -f mp4
perl -pi -e 's/ftypisom/ftypqt  /' snd_opus_mono.mov

for f in $(cat list); do
  base=${f%.*}
  ff -i "$f" -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt bgra "$base.bgra"
  if ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 "$f" | grep -q .; then
    ff -i "$f" -map 0:a:0 -f s16le -c:a pcm_s16le "$base.s16"
    ff -i "$f" -map 0:a:0 -f s16le -c:a pcm_s16le -ar 22050 -ac 1 "$base.22050m.s16"
  fi
  size=$(stat -c %s "$f")
  for percent in 10 50 90 99; do
    head -c $((size * percent / 100)) "$f" > "truncated/$base-$percent.${f##*.}"
  done
done
# ffmpeg hands out the whole last Opus frame, though the movie gives that packet only what is left
# of the stream (the rest is the encoder's padding); the reader stops where the stream ends, 2 s.
for f in snd_opus.mp4 snd_opus_mono.mov; do
  ff -i "$f" -map 0:a:0 -t 2 -f s16le -c:a pcm_s16le "${f%.*}.s16"
done
# Sound alone (opened with SoundOnly), in each coding we decode, with libavcodec's decode beside it;
# Opus also fragmented (without an edit list ffmpeg keeps the pre-skip, which the reader drops as the
# stream's header says: the reference is the unfragmented movie's, the same packets).
SA="-f lavfi -i sine=f=440:r=44100:d=2,aformat=channel_layouts=stereo"
only() {
  local file=$1; shift
  ff "$@" "$file" && ff -i "$file" -map 0:a:0 -t 2 -f s16le -c:a pcm_s16le "${file%.*}.s16"
}
only only_s16le.mov     $SA -c:a pcm_s16le
only only_aac.mp4       $SA -c:a aac -b:a 128k
only only_mp3.mov       $SA -c:a libmp3lame -b:a 128k
only only_ac3.mp4       $SA -c:a ac3
only only_flac.mp4      $SA -c:a flac -strict -2
only only_alac.mov      $SA -c:a alac
only only_opus.mp4      $O -ac 2 -c:a libopus -b:a 96k
only only_opus_frag.mp4 $O -ac 2 -c:a libopus -b:a 96k -movflags +frag_keyframe+empty_moov+default_base_moof
[ -f only_opus.s16 ] && cp only_opus.s16 only_opus_frag.s16
# The sound mixed to other channel counts at the track's rate, as a host asks with
# SetAudioArrayFormat: NAME.1ch.s16, NAME.2ch.s16.
ff -i snd_s16be_mono.mov -map 0:a:0 -f s16le -c:a pcm_s16le -ac 2 snd_s16be_mono.2ch.s16
ff -i h263_s16le.mov -map 0:a:0 -f s16le -c:a pcm_s16le -ac 1 h263_s16le.1ch.s16
ff -i snd_s16le_51.mov -map 0:a:0 -f s16le -c:a pcm_s16le -ac 2 snd_s16le_51.2ch.s16
# A sound coding no decoder knows: the A-law movie with its sample description's code changed.
ff $SV $A -c:v mpeg4 -c:a pcm_alaw -movflags faststart snd_unknown.mov
perl -0pi -e 's/alaw/zzzz/' snd_unknown.mov
# Pictures turned and mirrored by the track header's matrix, in a coding decoded through the
# QuickTime bridge (exact) and in MPEG-4 video (the codec component), with what ffmpeg shows beside
# each. ffmpeg's own turns: the "rotate" tag of a stream copy (ffmpeg 5.1 takes it counter-clockwise)
# and a patched quarter turn clockwise, shown by ffmpeg's autorotation. The mirrored forms, which
# ffmpeg 5.1's autorotation shows as plain turns, are shown by its flip and transpose filters.
# shown MOVIE OUT [FILTER]: OUT.bgra and OUT.size (no filter: autorotated).
shown() {
  local movie=$1 base=$2 filter=${3:-}
  local turn=(-i "$movie")
  [ -n "$filter" ] && turn=(-noautorotate -i "$movie" -vf "$filter")
  ff -ignore_editlist 1 "${turn[@]}" -map 0:v:0 -vsync passthrough -c:v rawvideo -pix_fmt bgra \
    "$base.nut" &&
    ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 \
      "$base.nut" > "$base.size" &&
    ff -i "$base.nut" -map 0:v:0 -c copy -f rawvideo "$base.bgra"
  rm -f "$base.nut"
}
TS="-f lavfi -i testsrc=s=98x70:r=25:d=0.48"
ff $TS -c:v qtrle -pix_fmt rgb24 turn_qtrle.mov
ff $TS -c:v mpeg4 -g 5 turn_mp4v.mov
for coding in qtrle mp4v; do
  for degrees in 90 180 270; do
    ff -i "turn_$coding.mov" -c copy -metadata:s:v rotate=$degrees "turn_${coding}_tag$degrees.mov" &&
      shown "turn_${coding}_tag$degrees.mov" "turn_${coding}_tag$degrees"
  done
  for form in 90:"" mirror:hflip vflip:vflip transpose:transpose=cclock_flip \
              antitranspose:transpose=clock_flip; do
    movie=turn_${coding}_${form%%:*}.mov
    python3 "$turnmatrix" "turn_$coding.mov" "$movie" "${form%%:*}" 98 70 &&
      shown "$movie" "${movie%.*}" "${form#*:}"
  done
done
# What the turned movies store, not turned.
ff -noautorotate -i turn_qtrle_tag90.mov -f rawvideo -pix_fmt bgra turn_qtrle_tag90.stored.bgra
if [ -n "$shared" ] && [ -d "$shared/media/today" ]; then
  for movie in td12_hevc_bt2020_rotate90_aac.mp4 td13_phone_hevc_hdr_rotate90_aac.mov; do
    [ -f "$shared/media/today/$movie" ] || continue
    shown "$shared/media/today/$movie" "today/${movie%.*}.shown"
  done
fi
# The colours of the first picture as ffmpeg decodes it, NAME.colour: "pix_fmt,range,space".
colour() {
  local frames
  frames=$(ffprobe -v error -select_streams v:0 -show_entries frame=pix_fmt,color_range,color_space \
             -of csv=p=0 "$1") && printf '%s\n' "${frames%%$'\n'*}" > "$2"
}
for f in mp4v_aac.mov mjpeg_s16le.mov png_90x60.mov h264_bt709.mov mp4v_bt709.mov \
         mp4v_bt709_full.mp4 hevc_bf.mp4; do
  [ -f "$f" ] && colour "$f" "${f%.*}.colour"
done
if [ -n "$shared" ] && [ -d "$shared/media/today" ]; then
  for f in "$shared"/media/today/td1[2-8]_*; do
    name=$(basename "$f")
    colour "$f" "today/${name%.*}.colour"
  done
fi
# Every sample as stored, whatever an edit list says.
if [ -n "$shared" ] && [ -d "$shared/media/real" ]; then
  for movie in rw01_apple_sample_mpeg4_mp4v_aac.mp4 rw03_phone_MOV00006_s263_samr.3gp \
               rw06_quicktime7_photo-jpeg_320x240_25fps.mov rw07_quicktime7_png_320x240_25fps.mov; do
    [ -f "$shared/media/real/$movie" ] || continue
    ffmpeg -nostdin -v fatal -y -ignore_editlist 1 -i "$shared/media/real/$movie" -map 0:v:0 -vsync passthrough \
      -f rawvideo -pix_fmt bgra "real/${movie%.*}.bgra"
  done
fi
fixtures_finish stamp "$stamp"
