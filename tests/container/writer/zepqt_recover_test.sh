#!/usr/bin/env bash
# zepqt recover, its messages and exit codes. A writer that dies part way is zepqt transcode killed
# by the file-size limit (SIGXFSZ) in the middle of a block of media: its movie has no header and
# its journal lists samples that did not reach the file. Recovery gives the movie a header that
# ffprobe reads, with as many packets as zepqt says it kept, and removes the journal; a second
# recovery, a movie without a journal, a damaged journal, a journal beside another writer's movie
# and bad arguments are refused with their messages and exit codes, changing nothing.
# Usage: zepqt_recover_test.sh SCRATCHDIR ZEPQT
set -uo pipefail
scratch=$1/zepqt-recover
zepqt=$2
support=$(cd "$(dirname "$0")/../../support" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1

ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v mjpeg -q:v 3 -c:a pcm_s16le \
  in.mov || { echo "FAIL: ffmpeg could not make the input movie"; exit 1; }

# TIFF pictures of 300 KiB each: the 2 MiB limit falls inside the fifth block of media.
{ (ulimit -f 2048; exec "$zepqt" transcode in.mov dead.mov --video-profile 1 >/dev/null 2>&1); } 2>/dev/null
status=$?
[ "$status" -eq $((128 + 25)) ] || fail "the writer was not killed by SIGXFSZ (exit $status)"
[ -s dead.mov.journal ] || fail "the dead writer left no journal"
ffprobe -v error dead.mov >/dev/null 2>&1 && fail "ffprobe reads the movie before recovery"
cp dead.mov dead-copy.mov && cp dead.mov.journal dead-copy.mov.journal
size_before=$(stat -c %s dead.mov)

# Recovery.
out=$("$zepqt" recover dead.mov 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "recover exited $status: $out"
if [[ $out =~ ^dead\.mov:\ recovered\ ([0-9]+)\ samples\ \(([0-9]+)\ bytes\ of\ media\)\;\ ([0-9]+)\ listed\ samples\ had\ not\ reached\ the\ file$ ]]; then
  kept=${BASH_REMATCH[1]} media=${BASH_REMATCH[2]} dropped=${BASH_REMATCH[3]}
  [ "$kept" -gt 10 ] || fail "only $kept samples kept"
  [ "$dropped" -gt 0 ] || fail "no sample dropped, though the writer died inside a block"
  [ "$media" -le "$size_before" ] || fail "$media bytes of media in a file of $size_before"
  packets=$(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 dead.mov \
    2>probe.err | awk '{ n += $1 } END { print n + 0 }')
  [ -s probe.err ] && fail "ffprobe complains about the recovered movie: $(head -n 3 probe.err)"
  [ "${packets:-0}" -eq "$kept" ] || fail "ffprobe reads ${packets:-0} packets, recover kept $kept"
  codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 dead.mov | paste -sd,)
  [ "$codecs" = "tiff,aac" ] || fail "recovered streams: $codecs"
  ffmpeg -nostdin -v error -i dead.mov -f null - 2>decode.err || fail "ffmpeg cannot decode it"
  [ -s decode.err ] && fail "ffmpeg's decode complains: $(head -n 3 decode.err)"
else
  fail "unexpected message: $out"
fi
[ -e dead.mov.journal ] && fail "the journal stayed after recovery"
"$zepqt" info dead.mov >/dev/null 2>&1 || fail "zepqt info cannot open the recovered movie"

# A writer asked for the header first, killed the same way: recovery puts the header before the
# media (the top-level atoms walked by their sizes) and ffprobe reads every sample it kept.
{ (ulimit -f 2048; exec "$zepqt" transcode in.mov first.mov --video-profile 1 --fast-start >/dev/null 2>&1); } 2>/dev/null
[ -s first.mov.journal ] || fail "the dead writer with --fast-start left no journal"
out=$("$zepqt" recover first.mov 2>&1)
if [[ $out =~ ^first\.mov:\ recovered\ ([0-9]+)\ samples ]]; then
  kept=${BASH_REMATCH[1]}
  [ "$kept" -gt 10 ] || fail "--fast-start: only $kept samples kept"
  atoms=$(python3 "$support/top_level_atoms.py" first.mov)
  [ "$atoms" = "ftyp moov free wide mdat" ] || fail "--fast-start: recovered atoms $atoms"
  packets=$(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 first.mov \
    2>probe.err | awk '{ n += $1 } END { print n + 0 }')
  [ -s probe.err ] && fail "ffprobe complains about the recovered --fast-start movie: $(head -n 3 probe.err)"
  [ "${packets:-0}" -eq "$kept" ] || fail "--fast-start: ffprobe reads ${packets:-0} packets, recover kept $kept"
  ffmpeg -nostdin -v error -i first.mov -f null - 2>decode.err || fail "ffmpeg cannot decode the --fast-start movie"
  [ -s decode.err ] && fail "ffmpeg's decode of the --fast-start movie complains: $(head -n 3 decode.err)"
else
  fail "--fast-start: unexpected message: $out"
fi
[ -e first.mov.journal ] && fail "the --fast-start journal stayed after recovery"

# Recovering again: no journal, nothing changes.
cp dead.mov recovered.mov
out=$("$zepqt" recover dead.mov 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a second recovery exited $status"
[[ $out == "zepqt: dead.mov has no journal (dead.mov.journal): it was not written by this component or was finished; nothing recovered, the file is unchanged" ]] \
  || fail "second recovery says: $out"
cmp -s dead.mov recovered.mov || fail "a second recovery changed the movie"

# Another writer's movie without its header, and no journal. (An MPEG-4 file: ffmpeg begins a
# .mov with the same "ftyp", "wide" and "mdat" as this component.)
ffmpeg -nostdin -v error -i in.mov -an -c copy foreign-source.mp4 || fail "ffmpeg could not remux"
head -c 100000 foreign-source.mp4 > foreign.mov && cp foreign.mov foreign-copy.mov
out=$("$zepqt" recover foreign.mov 2>&1)
[ $? -eq 1 ] || fail "a foreign movie without a journal does not exit 1"
[[ $out == *"foreign.mov has no journal"*"nothing recovered, the file is unchanged" ]] \
  || fail "a foreign movie without a journal: $out"
cmp -s foreign.mov foreign-copy.mov || fail "the foreign movie was changed"

# A journal beside a movie this component did not begin.
cp dead-copy.mov.journal foreign.mov.journal
out=$("$zepqt" recover foreign.mov 2>&1)
[ $? -eq 1 ] || fail "a journal beside a foreign movie does not exit 1"
[[ $out == "zepqt: foreign.mov or its journal is not one this component writes; the file is unchanged" ]] \
  || fail "a journal beside a foreign movie: $out"
cmp -s foreign.mov foreign-copy.mov || fail "the foreign movie was changed"

# A damaged journal: its start overwritten.
cp dead-copy.mov bad.mov && cp dead-copy.mov.journal bad.mov.journal
printf 'NOTAJRNL' | dd of=bad.mov.journal conv=notrunc status=none
cp bad.mov.journal bad-journal-copy
out=$("$zepqt" recover bad.mov 2>&1)
[ $? -eq 1 ] || fail "a damaged journal does not exit 1"
[[ $out == "zepqt: bad.mov or its journal is not one this component writes; the file is unchanged" ]] \
  || fail "a damaged journal: $out"
cmp -s bad.mov dead-copy.mov || fail "a damaged journal changed the movie"
cmp -s bad.mov.journal bad-journal-copy || fail "a damaged journal was changed"

# A journal cut short keeps what it lists in whole records.
cp dead-copy.mov cut.mov && head -c 300 dead-copy.mov.journal > cut.mov.journal
out=$("$zepqt" recover cut.mov 2>&1)
[ $? -eq 0 ] || fail "a journal cut short does not recover: $out"
ffprobe -v error cut.mov >/dev/null 2>probe.err || fail "ffprobe cannot read a movie from a cut journal"
[ -s probe.err ] && fail "ffprobe complains about a movie from a cut journal: $(head -n 3 probe.err)"

# A writer killed before any sample reached the file: nothing to recover, nothing changed.
{ (ulimit -f 1; exec "$zepqt" transcode in.mov early.mov --video-profile 1 >/dev/null 2>&1); } 2>/dev/null
[ -s early.mov.journal ] || fail "the writer killed early left no journal"
cp early.mov early-copy.mov && cp early.mov.journal early-journal-copy
out=$("$zepqt" recover early.mov 2>&1)
[ $? -eq 1 ] || fail "a journal with no sample in the file does not exit 1: $out"
[[ $out == "zepqt: nothing could be recovered from early.mov: no sample its journal lists reached the file ("*" listed); the file is unchanged" ]] \
  || fail "a journal with no sample in the file: $out"
cmp -s early.mov early-copy.mov || fail "a recovery of nothing changed the movie"
cmp -s early.mov.journal early-journal-copy || fail "a recovery of nothing changed the journal"

# Bad arguments.
for args in "" "dead.mov recovered.mov" "-x" "--"; do
  # shellcheck disable=SC2086
  "$zepqt" recover $args >/dev/null 2>usage.err
  status=$?
  [ "$status" -eq 2 ] || fail "recover $args exited $status, not 2"
  grep -q "usage: zepqt recover MOVIE" usage.err || fail "recover $args prints no usage"
done
"$zepqt" recover no-such-movie.mov >/dev/null 2>&1
[ $? -eq 1 ] || fail "a missing movie does not exit 1"

[ "$failures" -eq 0 ] && echo "zepqt recover: all checks passed"
exit $((failures > 0))
