#!/usr/bin/env bash
# zepqt info as a person or a script uses it, on movies made by ffmpeg: the JSON object has exactly
# the property names of IQuickTimeFile plus keyFrameCount and keyFrames, and its values agree with
# ffprobe's readings of the same file; a file that is not a movie prints the component's error text
# and exits non-zero; bad arguments exit 2.
# Usage: zepqt_info_test.sh FIXTUREDIR ZEPQT [RUNNER...]  (RUNNER runs a Windows zepqt.exe under Wine)
set -uo pipefail
fixtures=$1; shift
zepqt=("$@")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
movie=$fixtures/mov_mp4v_aac.mov
[ -f "$movie" ] || { echo "FAIL: fixture missing: $movie (made by the component_fixtures test)"; exit 1; }

json=$("${zepqt[@]}" info --json "$movie" | tr -d '\r') || fail "info --json exited $?"
probe=$(ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 "$movie")
python3 - "$json" "$probe" <<'PY' || fail "JSON report does not match ffprobe"
import json, sys
info = json.loads(sys.argv[1])
flags = sys.argv[2].split()
keys = ["audioBitrate", "audioFrequency", "audioSampleSize", "audioChannels", "audioSamplesCount",
        "audioDuration", "audioFormatTag", "audioCodecName", "audioCurrentTime", "audioCurrentSample",
        "hasAudio", "hasVideo", "videoDuration", "videoFramesCount", "videoWidth", "videoHeight",
        "videoDepth", "videoBitrate", "videoCurrentTime", "videoCurrentFrame", "videoFrameRate",
        "videoCodecName", "InterleavingRate", "ResizingMode", "keyFrameCount", "keyFrames"]
assert list(info.keys()) == keys, list(info.keys())
expected_keys = [i + 1 for i, f in enumerate(flags) if "K" in f]
assert info["videoFramesCount"] == len(flags), (info["videoFramesCount"], len(flags))
assert info["keyFrames"] == expected_keys[:100], (info["keyFrames"], expected_keys)
assert info["keyFrameCount"] == len(expected_keys)
assert (info["videoWidth"], info["videoHeight"]) == (160, 120)
assert info["videoFrameRate"] == 25
assert info["audioFrequency"] == 44100 and info["audioCodecName"] == "MPEG2/4 Audio"
assert info["hasAudio"] is True and info["hasVideo"] is True
PY

text=$("${zepqt[@]}" info "$movie" | tr -d '\r') || fail "info exited $?"
for expected in "videoFramesCount     50" "audioCodecName       MPEG2/4 Audio" "Key frames: 5"; do
  grep -qF "$expected" <<<"$text" || fail "text report lacks '$expected'"
done

err=$("${zepqt[@]}" info "$fixtures/mov_aac_only.mov" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "a sound-only movie exited $rc, not 1"
grep -qF "Video format unsupported." <<<"$err" || fail "a sound-only movie printed '$err'"
err=$("${zepqt[@]}" info "$fixtures/not_a_movie.txt" 2>&1 >/dev/null)
[ $? -eq 1 ] || fail "a text file did not fail"
"${zepqt[@]}" info >/dev/null 2>&1
[ $? -eq 2 ] || fail "info without a file did not exit 2"
"${zepqt[@]}" nonsense >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown command did not exit 2"

[ $failures -eq 0 ] && echo "zepqt info: all checks passed"
exit $((failures > 0))
