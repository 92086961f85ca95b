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
        "videoCodecName", "videoRotation", "pixelAspectRatio", "colorMatrix", "colorRange",
        "startTimecode", "videoEdits",
        "audioEdits", "InterleavingRate", "ResizingMode", "keyFrameCount", "keyFrames"]
assert list(info.keys()) == keys, list(info.keys())
expected_keys = [i + 1 for i, f in enumerate(flags) if "K" in f]
assert info["videoFramesCount"] == len(flags), (info["videoFramesCount"], len(flags))
assert info["keyFrames"] == expected_keys[:100], (info["keyFrames"], expected_keys)
assert info["keyFrameCount"] == len(expected_keys)
assert (info["videoWidth"], info["videoHeight"]) == (160, 120)
assert info["videoFrameRate"] == 25
assert info["audioFrequency"] == 44100 and info["audioCodecName"] == "MPEG2/4 Audio"
assert info["hasAudio"] is True and info["hasVideo"] is True
assert (info["videoRotation"], info["pixelAspectRatio"], info["startTimecode"]) == (0, 1, "")
# The edits ffmpeg wrote (mov_mp4v_aac.edits): the whole picture, and the sound after its priming.
assert info["videoEdits"] == "media time 0, duration 2000", info["videoEdits"]
assert info["audioEdits"] == "media time 1024, duration 2000", info["audioEdits"]
# Untagged MPEG-4 video: read as BT.601 at limited range.
assert (info["colorMatrix"], info["colorRange"]) == ("bt470bg", "limited"), info["colorMatrix"]
PY

# How the pictures are shown, against ffprobe's readings (NAME.shown: counter-clockwise rotation,
# sample aspect ratio, timecode).
for name in shown_90 shown_270 shown_sar4_3 shown_tc_df; do
  json=$("${zepqt[@]}" info --json "$fixtures/$name.mov" | tr -d '\r') || fail "info --json $name exited $?"
  python3 - "$json" "$(cat "$fixtures/$name.shown")" <<'PY' || fail "$name: shown facts do not match ffprobe"
import json, sys
info = json.loads(sys.argv[1])
rotation, ratio, timecode = sys.argv[2].split("|")
h, v = (int(x) for x in ratio.split(":")) if ":" in ratio else (1, 1)
expected = ((-int(rotation)) % 360 if rotation else 0, h / v, timecode)
got = (info["videoRotation"], info["pixelAspectRatio"], info["startTimecode"])
assert got[0] == expected[0] and abs(got[1] - expected[1]) < 1e-9 and got[2] == expected[2], (got, expected)
PY
done
text=$("${zepqt[@]}" info "$fixtures/shown_tc_df.mov" | tr -d '\r') || fail "info exited $?"
grep -qF "StartTimecode        01:02:03;04" <<<"$text" || fail "text report lacks the timecode: $text"
text=$("${zepqt[@]}" info "$fixtures/shown_90.mov" | tr -d '\r') || fail "info exited $?"
grep -qF "VideoRotation        90 degrees clockwise" <<<"$text" || fail "text report lacks the rotation"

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
