#!/usr/bin/env bash
# A movie past 4 GiB as ffmpeg writes it: 1600 uncompressed 1280x720 pictures (4.4 GB written in
# full, since ffmpeg leaves no holes) in an "mdat" of 64-bit size, the movie header after it and
# "co64" chunk offsets. zepqt lists the 64-bit "mdat" and the header beyond 4 GiB, counts every
# frame, and delivers frames 1590 to 1592 (which lie past 4 GiB) exactly as ffmpeg decodes them.
# The movie is removed at the end, passed or not.
# Usage: ffmpeg_large_movie_test.sh FOLDER ZEPQT-COMMAND...
set -uo pipefail
folder=${1:?usage: ffmpeg_large_movie_test.sh FOLDER ZEPQT-COMMAND...}
shift
zepqt=("$@")
mkdir -p "$folder"
movie=$folder/ffmpeg_large.mov
trap 'rm -rf "$movie" "$folder/frames" "$folder/ours.rgb" "$folder/ffmpeg.rgb"' EXIT
status=0
fail() { echo "FAIL $*"; status=1; }

ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=25 -frames:v 1600 -c:v rawvideo \
  -pix_fmt rgb24 -f mov "$movie" || { echo "FAIL ffmpeg could not write the movie"; exit 1; }
position=$(ffprobe -v error -select_streams v -show_entries packet=pos -of csv=p=0 \
  -read_intervals 63.6%+#1 "$movie" | head -n 1)
[ "${position:-0}" -gt 4294967296 ] || fail "ffprobe places frame 1590 at ${position:-nothing}, not past 4 GiB"

atoms=$("${zepqt[@]}" atoms "$movie") || fail "zepqt atoms failed"
mdat=$(sed -n 's/^mdat size=\([0-9]*\) .*/\1/p' <<<"$atoms")
moov=$(sed -n 's/^moov size=[0-9]* at=\([0-9]*\)$/\1/p' <<<"$atoms")
[ "${mdat:-0}" -gt 4294967296 ] || fail "mdat listed with size ${mdat:-none}"
[ "${moov:-0}" -gt 4294967296 ] || fail "moov listed at ${moov:-none}"
grep -q '^  *co64 size=' <<<"$atoms" || fail "no co64 listed"
grep -q 'stopped' <<<"$atoms" && fail "the atom walk stopped early"
"${zepqt[@]}" info "$movie" | grep -qE '^ *videoFramesCount +1600$' || fail "zepqt info: not 1600 frames"

"${zepqt[@]}" frames "$movie" --out "$folder/frames" --start-frame 1590 --count 3 >/dev/null \
  || fail "zepqt frames failed"
: >"$folder/ours.rgb"
for i in 0 1 2; do
  ffmpeg -nostdin -v error -i "$folder/frames/frame-00000$i.png" -pix_fmt rgb24 -f rawvideo - \
    >>"$folder/ours.rgb" || fail "frame $i missing"
done
ffmpeg -nostdin -v error -ss 63.6 -i "$movie" -frames:v 3 -pix_fmt rgb24 -f rawvideo - \
  >"$folder/ffmpeg.rgb" || fail "ffmpeg could not decode frames 1590 to 1592"
[ "$(stat -c %s "$folder/ffmpeg.rgb")" -eq $((3 * 1280 * 720 * 3)) ] || fail "ffmpeg decoded a short run"
cmp -s "$folder/ours.rgb" "$folder/ffmpeg.rgb" || fail "frames 1590 to 1592 differ from ffmpeg's"
echo "ffmpeg large movie: $([ $status = 0 ] && echo ok || echo failed)"
exit $status
