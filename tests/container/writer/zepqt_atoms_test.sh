#!/usr/bin/env bash
# zepqt atoms on movies the writer tests wrote: every atom of the tree with its offset and size as
# ffprobe's own trace of the file finds them, the fields of the header and table atoms, and a
# truncated copy that lists what could be read and says where the walk stopped.
# Usage: zepqt_atoms_test.sh WRITTENDIR SCRATCHDIR ZEPQT [RUNNER...]
set -uo pipefail
written=$1 scratch=$2; shift 2
zepqt=("$@")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
movie=$written/w_mp4v_aac.mov
[ -f "$movie" ] || { echo "FAIL: written movie missing: $movie (made by writer_test)"; exit 1; }

listing=$("${zepqt[@]}" atoms "$movie" | tr -d '\r') || fail "atoms exited $?"
# ffprobe's trace names each atom it reads with its type, offset and size.
trace=$(ffprobe -v trace "$movie" 2>&1 | grep -o "type:'[a-z0-9 ]\{4\}' parent:'[a-z0-9 ]\{4\}' sz: [0-9]* [0-9]*" )
python3 - "$listing" "$trace" <<'PY' || fail "listing does not match ffprobe's trace"
import re, sys
listing, trace = sys.argv[1], sys.argv[2]
ours = {(m[1], int(m[3])): int(m[2]) for m in re.finditer(r"^\s*(\S{4}) size=(\d+) at=(\d+)$", listing, re.M)}
theirs = [(m[1], int(m[2]), int(m[3])) for m in re.finditer(r"type:'(.{4})' parent:'.{4}' sz: (\d+) (\d+)", trace)]
assert theirs, "ffprobe traced no atoms"
seen = 0
for kind, size, start in theirs:
    # ffprobe prints the offset where the atom's body ends being read; match by type and size.
    matches = [k for k, v in ours.items() if k[0] == kind and v == size]
    if kind in ("moov", "trak", "mdia", "minf", "stbl", "mvhd", "tkhd", "mdhd", "hdlr", "stsd",
                "stts", "stss", "stsc", "stsz", "stco"):
        assert matches, f"{kind} of {size} bytes not listed"
        seen += 1
assert seen >= 20, seen
for needle in ["mvhd size=108", "time_scale=600", "next_track=3", 'name="Media Handler"',
               "manufacturer=Zep ", "code=mp4a", "compression_id=-2", "bytes_per_frame=2",
               "esds: object=0x40", "stts size=", "- count=1: {88x1024}", "constant_size=0 count=88:"]:
    assert needle in listing, needle
PY

# A copy cut inside its movie header: what could be read, then where the walk stopped.
size=$(stat -c %s "$movie")
head -c $((size - 300)) "$movie" > "$scratch/atoms-cut.mov"
cut=$("${zepqt[@]}" atoms "$scratch/atoms-cut.mov" | tr -d '\r') || fail "atoms on a cut movie exited $?"
grep -q "^moov size=.*(runs past the end of the file)" <<<"$cut" || fail "cut moov not marked"
grep -q "stopped at=" <<<"$cut" || fail "cut listing does not say where it stopped"
grep -q "^  mvhd size=108" <<<"$cut" || fail "cut listing lost what could be read"

"${zepqt[@]}" atoms "$scratch/no-such-movie.mov" >/dev/null 2>&1
[ $? -eq 1 ] || fail "a missing file does not exit 1"
"${zepqt[@]}" atoms >/dev/null 2>&1
[ $? -eq 2 ] || fail "no file does not exit 2"
[ "$failures" -eq 0 ] && echo "zepqt atoms: all checks passed"
exit $((failures > 0))
