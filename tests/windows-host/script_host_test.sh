#!/usr/bin/env bash
# Windows Script Host runs the examples as a user runs them (cscript //nologo, in the build's Wine
# prefix where the server and the codec components are registered): on real-world movies and an
# ffmpeg-made one, movie_info.js and movie_info.vbs print what "zepqt info" prints, and the JScript
# then reads the first picture (4 x width x height bytes) and a tenth of a second of sound; a
# movie that cannot be opened prints the component's text and code; an unknown member fails as late
# binding should (Visual Basic's error 438); scripts write movies that ffprobe reads back.
# Usage: script_host_test.sh SOURCE_DIR FIXTURE_DIR SHARED_DIR WINE_RUN ZEPQT_EXE
set -uo pipefail
src=$1 fixtures=$2 shared=$3 wine_run=$4 zepqt=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# cscript takes the script's path relative to the build folder (the working folder), where Wine
# maps it; the movies' absolute paths reach the component as they are.
script_path() { realpath --relative-to="$PWD" "$1"; }
run_script() {
  local script; script=$(script_path "$1"); shift
  "$wine_run" cscript //nologo "$script" "$@" 2>/dev/null | tr -d '\r'
}

movies=("$shared/media/real/rw01_apple_sample_mpeg4_mp4v_aac.mp4"
        "$shared/media/real/rw06_quicktime7_photo-jpeg_320x240_25fps.mov"
        "$shared/media/real/rw03_phone_MOV00006_s263_samr.3gp"
        "$fixtures/mov_mp4v_aac.mov")
for movie in "${movies[@]}"; do
  name=$(basename "$movie")
  [ -f "$movie" ] || { fail "movie missing: $movie"; continue; }
  expected=$("$wine_run" "$zepqt" info "$movie" 2>/dev/null | tr -d '\r')
  [ -n "$expected" ] || { fail "zepqt info printed nothing for $name"; continue; }
  lines=$(wc -l <<<"$expected")

  js=$(run_script "$src/examples/movie_info.js" "$movie")
  if [ "$(head -n "$lines" <<<"$js")" != "$expected" ]; then
    fail "movie_info.js on $name does not print what zepqt info prints"
    diff <(echo "$expected") <(head -n "$lines" <<<"$js") | head -n 10
  fi
  width=$(awk '$1 == "videoWidth" {print $2}' <<<"$expected")
  height=$(awk '$1 == "videoHeight" {print $2}' <<<"$expected")
  grep -qE "^Picture: $width x $height, $((4 * width * height)) bytes, byte sum [1-9]" <<<"$js" ||
    fail "movie_info.js on $name read no $width x $height picture: $(grep Picture <<<"$js")"
  if grep -q "^Audio track: chosen" <<<"$expected"; then
    frequency=$(awk '$1 == "audioFrequency" {print $2}' <<<"$expected")
    channels=$(awk '$1 == "audioChannels" {print $2}' <<<"$expected")
    grep -qE "^Sound: $((frequency / 10 * channels)) samples, peak [0-9]+" <<<"$js" ||
      fail "movie_info.js on $name read no tenth of a second of sound: $(grep Sound <<<"$js")"
  fi

  vbs=$(run_script "$src/examples/movie_info.vbs" "$movie")
  if [ "$vbs" != "$expected" ]; then
    fail "movie_info.vbs on $name does not print what zepqt info prints"
    diff <(echo "$expected") <(echo "$vbs") | head -n 10
  fi
done

# The ffmpeg-made movie carries a tone from its first sample on.
grep -qE "^Sound: [0-9]+ samples, peak [1-9]" <<<"$(run_script "$src/examples/movie_info.js" "$fixtures/mov_mp4v_aac.mov")" ||
  fail "the tone of mov_mp4v_aac.mov read as silence"

for script in movie_info.vbs movie_info.js; do
  out=$(run_script "$src/examples/$script" "$fixtures/no such movie.mov")
  grep -qF "File format error. (0x80040303)" <<<"$out" || fail "$script on a missing file printed '$out'"
done
"$wine_run" cscript //nologo "$(script_path "$src/examples/movie_info.vbs")" "$fixtures/no such movie.mov" >/dev/null 2>&1
[ $? -eq 1 ] || fail "movie_info.vbs on a missing file did not exit 1"

out=$(run_script "$src/tests/windows-host/unknown_member.vbs")
for expected in "unknown member: 1B6" "argument count: 1C2" "unknown property: 1B6"; do
  grep -qF "$expected" <<<"$out" || fail "VBScript: expected '$expected', got '$out'"
done
out=$(run_script "$src/tests/windows-host/unknown_member.js")
grep -qF "unknown member: 800A01B6" <<<"$out" || fail "JScript: got '$out'"

# Scripts write movies: a JScript copying one with the arrays ReadVideo/ReadAudio return, a JScript
# building pictures and sound as arrays, a VBScript with its own arrays of Variants; ffprobe reads
# each movie back (pictures counted, sound in sample frames), and a value out of range is refused.
# probe MOVIE: "WIDTHxHEIGHT PICTURES SAMPLEFRAMES" as ffprobe reads the movie.
probe() {
  local v a
  v=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$1")
  a=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$1")
  IFS=, read -r w h f <<<"$v"
  echo "${w}x${h} $f $a"
}
written=$PWD/script-host-out
mkdir -p "$written"
rm -f "$written"/*.mov
source_movie=$fixtures/mov_mp4v_aac.mov
out=$(run_script "$src/tests/windows-host/copy_movie.js" "$source_movie" "$written/copy.mov")
if [[ $out =~ ^copied\ ([0-9]+)\ pictures,\ ([0-9]+)\ sample\ frames$ ]]; then
  size=$("$wine_run" "$zepqt" info "$source_movie" 2>/dev/null | tr -d '\r' | awk '$1 == "videoWidth" {w=$2} $1 == "videoHeight" {h=$2} END {print w "x" h}')
  expected="$size ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  [ "${BASH_REMATCH[1]}" -gt 10 ] || fail "copy_movie.js copied only ${BASH_REMATCH[1]} pictures"
  got=$(probe "$written/copy.mov")
  [ "$got" = "$expected" ] || fail "copy_movie.js: ffprobe reads '$got', the script wrote '$expected'"
else
  fail "copy_movie.js printed '$out'"
fi
for script in build_pictures.js variant_arrays.vbs; do
  out=$(run_script "$src/tests/windows-host/$script" "$written/${script%.*}.mov")
  [ "$out" = "wrote 10 pictures, 44100 sample frames; refused: Invalid argument." ] ||
    fail "$script printed '$out'"
  got=$(probe "$written/${script%.*}.mov")
  [ "$got" = "64x48 10 44100" ] || fail "$script: ffprobe reads '$got', not 64x48 10 44100"
done

[ $failures -eq 0 ] && echo "script hosts: all checks passed"
exit $((failures > 0))
