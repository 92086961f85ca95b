#!/usr/bin/env bash
# zepqt frames, audio and sheet as a person or a script uses them, checked against ffmpeg's own decode
# of the same ffmpeg-made movies: the PNG pictures of a lossless movie are ffmpeg's frames exactly, in
# order, upright, with the current frame printed after each; the WAV of a PCM movie holds ffmpeg's
# samples exactly; the sheet is a PNG of the announced size; bad arguments exit 2, bad files and
# movies without a picture 1. With --as-shown every command reads a turned movie as ffmpeg shows it,
# on the movie's timeline, and opens a movie of sound alone.
# Usage: zepqt_reading_test.sh FIXTUREDIR WORKDIR ZEPQT [RUNNER...]  (RUNNER runs zepqt.exe under Wine)
set -uo pipefail
fixtures=$1 work=$2; shift 2
zepqt=("$@")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for f in png_90x60.mov h263_s16le.mov mjpeg_s16le.mov h264_bf_first.mov turn_qtrle_transpose.mov \
         turn_qtrle_tag90.mov only_s16le.mov h264_bf.mp4; do
  [ -f "$fixtures/$f" ] || { echo "FAIL: fixture missing: $fixtures/$f (made by the reading_fixtures test)"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work"
raw() { ffmpeg -nostdin -v error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$2"; }

# Frames 3, 4 and 5 of the lossless movie.
out=$("${zepqt[@]}" frames "$fixtures/png_90x60.mov" --out "$work/frames" --start-frame 3 --count 3 | tr -d '\r') \
  || fail "frames exited $?"
[ "$out" = $'frame-000000.png 4\nframe-000001.png 5\nframe-000002.png 6' ] || fail "frames printed: $out"
for i in 0 1 2; do
  n=$((i + 3))
  ffmpeg -nostdin -v error -y -i "$fixtures/png_90x60.mov" -vf "select=eq(n\,$n)" -vsync passthrough -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 "$work/ref-$i.rgb"
  raw "$work/frames/frame-00000$i.png" "$work/ours-$i.rgb" || fail "frame-00000$i.png does not decode"
  cmp -s "$work/ref-$i.rgb" "$work/ours-$i.rgb" || fail "frame-00000$i.png is not frame $n upright"
done
# At half the rate and another size: frames 0, 2, 4 as 45x30 pictures (the current frame after each read
# is one past the frame delivered).
out=$("${zepqt[@]}" frames "$fixtures/mjpeg_s16le.mov" --out "$work/half" --size 45x30 --rate 12.5 --bilinear --count 3 | tr -d '\r') \
  || fail "frames at half rate exited $?"
[ "$out" = $'frame-000000.png 1\nframe-000001.png 3\nframe-000002.png 5' ] || fail "half rate printed: $out"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/half/frame-000002.png")
[ "$size" = "45,30" ] || fail "half-rate pictures are $size"

# The sound of a PCM movie, and resampled.
"${zepqt[@]}" audio "$fixtures/h263_s16le.mov" --out "$work/sound.wav" > /dev/null || fail "audio exited $?"
tail -c +45 "$work/sound.wav" > "$work/sound.s16"
cmp -s "$work/sound.s16" "$fixtures/h263_s16le.s16" || fail "the WAV samples differ from ffmpeg's decode"
format=$(ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 "$work/sound.wav")
[ "$format" = "44100,2" ] || fail "WAV format $format"
"${zepqt[@]}" audio "$fixtures/h263_s16le.mov" --out "$work/mono.wav" --rate 22050 --channels 1 > /dev/null || fail "audio --rate exited $?"
format=$(ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 "$work/mono.wav")
[ "$format" = "22050,1" ] || fail "resampled WAV format $format"

# A contact sheet of 3 x 2 pictures 100 wide.
"${zepqt[@]}" sheet "$fixtures/mjpeg_s16le.mov" --out "$work/sheet.png" --columns 3 --rows 2 --width 100 > /dev/null || fail "sheet exited $?"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/sheet.png")
[ "$size" = "324,194" ] || fail "sheet is $size"

# Bad arguments and files.
expect_exit() { local want=$1; shift; "${zepqt[@]}" "$@" > /dev/null 2>&1; local got=$?; [ $got = $want ] || fail "zepqt $* exited $got, not $want"; }
expect_exit 2 frames "$fixtures/png_90x60.mov"
expect_exit 2 frames "$fixtures/png_90x60.mov" --out "$work/x" --size 10
expect_exit 2 frames "$fixtures/png_90x60.mov" --out "$work/x" --start-frame 1 --start-ms 4
expect_exit 2 frames "$fixtures/png_90x60.mov" --out "$work/x" --rate -3
expect_exit 2 audio "$fixtures/png_90x60.mov" --out "$work/x.wav" --channels 99
expect_exit 2 sheet "$fixtures/png_90x60.mov" --out "$work/x.png" --columns 0
expect_exit 2 sheet "$fixtures/png_90x60.mov" --bogus
expect_exit 1 sheet "$work/no-such-movie.mov" --out "$work/x.png"
expect_exit 1 audio "$fixtures/png_90x60.mov" --out "$work/x.wav"
# A movie that opens but holds no picture (its header, without the media): frames and sheet fail.
python3 - "$fixtures/h264_bf_first.mov" "$work/no_pictures.mov" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"moov" or size < 8:
        open(sys.argv[2], "wb").write(data[:at + max(size, 8)])
        break
    at += size
PY
expect_exit 1 frames "$work/no_pictures.mov" --out "$work/none"
expect_exit 1 sheet "$work/no_pictures.mov" --out "$work/none.png"
# The same with sound: every top-level atom but the media data. The header announces samples that
# cannot be read, so audio fails too.
python3 - "$fixtures/h263_s16le.mov" "$work/no_media.mov" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
kept, at = b"", 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if size < 8: break
    if kind != b"mdat": kept += data[at:at + size]
    at += size
open(sys.argv[2], "wb").write(kept)
PY
expect_exit 0 info "$work/no_media.mov"
expect_exit 1 audio "$work/no_media.mov" --out "$work/none.wav"
expect_exit 1 frames "$work/no_media.mov" --out "$work/none2"
# --as-shown: the pictures of a transposed movie as ffmpeg shows them (its transpose filter), at the
# shown size, through frames, info, sheet and transcode; without it, as stored.
out=$("${zepqt[@]}" frames "$fixtures/turn_qtrle_transpose.mov" --out "$work/shown" --count 2 --as-shown | tr -d '\r') \
  || fail "frames --as-shown exited $?"
[ "$out" = $'frame-000000.png 1\nframe-000001.png 2' ] || fail "frames --as-shown printed: $out"
frame_bytes=$((70 * 98 * 4))
for i in 0 1; do
  ffmpeg -nostdin -v error -y -i "$work/shown/frame-00000$i.png" -f rawvideo -pix_fmt bgra "$work/shown-$i.bgra" ||
    fail "frame-00000$i.png --as-shown does not decode"
  tail -c +$((i * frame_bytes + 1)) "$fixtures/turn_qtrle_transpose.bgra" | head -c $frame_bytes > "$work/shown-ref-$i.bgra"
  # The PNG has no alpha to speak of: compare blue, green and red.
  cmp -s <(ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgra -s 70x98 -i "$work/shown-ref-$i.bgra" -f rawvideo -pix_fmt rgb24 -) \
         <(ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgra -s 70x98 -i "$work/shown-$i.bgra" -f rawvideo -pix_fmt rgb24 -) ||
    fail "frame-00000$i.png --as-shown is not ffmpeg's transposed frame $i"
done
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/shown/frame-000000.png")
[ "$size" = "70,98" ] || fail "--as-shown pictures are $size"
"${zepqt[@]}" frames "$fixtures/turn_qtrle_transpose.mov" --out "$work/stored" --count 1 > /dev/null || fail "frames exited $?"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/stored/frame-000000.png")
[ "$size" = "98,70" ] || fail "pictures without --as-shown are $size"
info=$("${zepqt[@]}" info --as-shown "$fixtures/turn_qtrle_tag90.mov" | tr -d '\r') || fail "info --as-shown exited $?"
grep -qE '^  videoWidth +70$' <<<"$info" && grep -qE '^  videoHeight +98$' <<<"$info" ||
  fail "info --as-shown does not give the shown size: $info"
"${zepqt[@]}" sheet "$fixtures/turn_qtrle_tag90.mov" --out "$work/upright.png" --columns 1 --rows 1 --width 70 --as-shown > /dev/null ||
  fail "sheet --as-shown exited $?"
"${zepqt[@]}" sheet "$fixtures/turn_qtrle_tag90.mov" --out "$work/lying.png" --columns 1 --rows 1 --width 70 > /dev/null ||
  fail "sheet exited $?"
upright=$(ffprobe -v error -show_entries stream=height -of csv=p=0 "$work/upright.png")
lying=$(ffprobe -v error -show_entries stream=height -of csv=p=0 "$work/lying.png")
[ "$upright" -gt "$lying" ] 2>/dev/null || fail "sheet --as-shown is $upright high, not taller than $lying"
"${zepqt[@]}" transcode "$fixtures/turn_qtrle_transpose.mov" "$work/upright.mov" --as-shown > /dev/null 2>&1 ||
  fail "transcode --as-shown exited $?"
# (MPEG-4 video writes sides of a multiple of 4: 68x96.)
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/upright.mov")
[ "$size" = "68,96" ] || fail "transcode --as-shown wrote $size pictures"
# --as-shown reads on the movie's timeline: a stream copy from 0.5 s starts at the key frame before
# it with an edit list that leaves out the frames before 0.5 s; the frames counted are ffmpeg's with
# the edits applied, and without --as-shown every stored frame.
ffmpeg -nostdin -v error -y -ss 0.5 -i "$fixtures/h264_bf.mp4" -c copy "$work/late.mp4" || fail "no late-start copy"
frames_of() { ffprobe -v error "$@" -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/late.mp4"; }
shown_frames=$(frames_of) stored_frames=$(frames_of -ignore_editlist 1)
[ "$shown_frames" -lt "$stored_frames" ] 2>/dev/null || fail "the late copy has no edit to apply: $shown_frames of $stored_frames"
info=$("${zepqt[@]}" info --as-shown "$work/late.mp4" | tr -d '\r') || fail "info --as-shown on the late copy exited $?"
grep -qE "^  videoFramesCount +$shown_frames\$" <<<"$info" || fail "info --as-shown does not count $shown_frames frames: $info"
info=$("${zepqt[@]}" info "$work/late.mp4" | tr -d '\r') || fail "info on the late copy exited $?"
grep -qE "^  videoFramesCount +$stored_frames\$" <<<"$info" || fail "info does not count $stored_frames frames: $info"
# --as-shown opens a movie of sound alone: its sound is ffmpeg's decode exactly; without it, no.
"${zepqt[@]}" audio "$fixtures/only_s16le.mov" --out "$work/only.wav" --as-shown > /dev/null || fail "audio --as-shown exited $?"
tail -c +45 "$work/only.wav" > "$work/only.s16"
cmp -s "$work/only.s16" "$fixtures/only_s16le.s16" || fail "the sound-only WAV differs from ffmpeg's decode"
expect_exit 0 info --as-shown "$fixtures/only_s16le.mov"
expect_exit 1 info "$fixtures/only_s16le.mov"
expect_exit 1 audio "$fixtures/only_s16le.mov" --out "$work/x.wav"
expect_exit 2 info --as-shown
echo "$failures failures"
[ $failures = 0 ]
