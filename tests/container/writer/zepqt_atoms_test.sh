#!/usr/bin/env bash
# zepqt atoms on movies the writer tests wrote: every atom of the tree with its offset and size, as
# the file's bytes hold them and as ffprobe's own trace of the file finds them; the fields of the
# header and table atoms, the tables' first entries as ffprobe reads the packets; and a truncated
# copy that lists what could be read and says where the walk stopped.
# Usage: zepqt_atoms_test.sh WRITTENDIR SCRATCHDIR ZEPQT [RUNNER...]
set -uo pipefail
written=$1 scratch=$2; shift 2
zepqt=("$@")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
movie=$written/w_mp4v_aac.mov
[ -f "$movie" ] || { echo "FAIL: written movie missing: $movie (made by writer_test)"; exit 1; }

listing=$("${zepqt[@]}" atoms "$movie" | tr -d '\r') || fail "atoms exited $?"
# ffprobe's trace names each atom it reads with its type, its size, the bytes of its parent read up
# to the end of its header and its parent's size; its packets and streams as the tables store them
# (the edit list, which trims the last sound packet, left aside).
trace=$(ffprobe -v trace "$movie" 2>&1 | grep -o "type:'[^']*' parent:'[^']*' sz: [0-9]* [0-9]* [0-9]*")
streams=$(ffprobe -v error -ignore_editlist 1 -show_entries \
  stream=codec_type,codec_tag_string,time_base,duration_ts,width,height,channels,sample_rate \
  -of compact=p=0:nk=0 "$movie") || fail "ffprobe could not read the streams"
packets=$(ffprobe -v error -ignore_editlist 1 -show_entries packet=stream_index,duration,size,pos,flags \
  -of compact=p=0:nk=0 "$movie") || fail "ffprobe could not read the packets"
python3 - "$movie" "$listing" "$trace" "$streams" "$packets" <<'PY' || fail "the listing differs from the file or from ffprobe's reading"
import re, sys
movie, listing, trace, streams, packets = sys.argv[1:6]
data = open(movie, 'rb').read()
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
def printable(raw):
    return ''.join(chr(c) if 32 <= c < 127 else '?' for c in raw)
def in_file(kind, offset, size):
    # The atom's own header in the file's bytes: its size and type at its offset.
    head = data[offset:offset + 8]
    return len(head) == 8 and int.from_bytes(head[:4], 'big') == size and printable(head[4:]) == kind

# Our listing: every atom of the tree with its type, offset and size.
ours = [(m[1], int(m[3]), int(m[2]))
        for m in re.finditer(r"^ *(\S.{3}) size=(\d+) at=(\d+)$", listing, re.M)]
check(len(ours) >= 20, f"only {len(ours)} atoms listed")
for kind, offset, size in ours:
    check(in_file(kind, offset, size),
          f"listed {kind} of {size} bytes at {offset} is not in the file there")

# ffprobe's trace: each atom with its size, the bytes of its parent read up to the end of the
# atom's header, and its parent's size. Offsets follow from the parents, outermost first; a sample
# description's own atoms are read from the end of the description (the last bytes of its "stsd",
# which holds one description here).
stack = [('root', 0, len(data), False)]  # type, body start, body end, inside a sample description
theirs, regions = [], {}
for m in re.finditer(r"type:'(.*?)' parent:'(.*?)' sz: (\d+) (\d+) (\d+)", trace):
    kind, parent, size, read, parent_size = m[1], m[2], int(m[3]), int(m[4]), int(m[5])
    if kind.startswith('['):  # a type of unprintable bytes, "[0][0][0][0]"
        kind = printable(bytes(int(c) for c in re.findall(r"\[(\d+)\]", kind)))
    while len(stack) > 1 and stack[-1][0] != parent:
        stack.pop()
    ptype, start, end, inside = stack[-1]
    if ptype != parent:
        failures.append(f"ffprobe's {kind} has a parent {parent} not traced before it")
        break
    base = start if parent_size == end - start else end - parent_size
    offset = base + read - 8
    check(in_file(kind, offset, size), f"traced {kind} of {size} bytes not found at {offset}")
    inside = inside or ptype == 'stsd'
    if inside:
        regions.setdefault((base, parent_size), []).append(f"{kind}({size})")
    else:
        theirs.append((kind, offset, size))
    stack.append((kind, offset + 8, offset + size, inside))
check(len(theirs) >= 20, f"ffprobe traced only {len(theirs)} atoms")
check(sorted(ours) == sorted(theirs), "atoms listed and traced differ: listed only "
      f"{sorted(set(ours) - set(theirs))}, traced only {sorted(set(theirs) - set(ours))}")
# A sample description's extension lists the atoms ffprobe read from it.
traced_extensions = {(size, ' '.join(kinds)) for (_, size), kinds in regions.items()}
for m in re.finditer(r" extension=(\d+) ((?:\S+\(\d+\) ?)+)", listing):
    check((int(m[1]), m[2].strip()) in traced_extensions, f"extension {m[1]}: {m[2]} not traced")

def records(text):
    return [dict(kv.split('=', 1) for kv in line.split('|')) for line in text.splitlines() if line]
def entries(values):
    # The lister's form of a table: "count=N:" and its first five entries.
    shown = ' '.join(str(v) for v in values[:5])
    more = ' ...' if len(values) > 5 else ''
    return f"count={len(values)}" + (f": {shown}" if values else '') + more
def fields(block, kind):
    m = re.search(rf"^ *{kind} size=\d+ at=\d+\n *- (.*)$", block, re.M)
    return m[1] if m else None

# Per track, the fields and tables as ffprobe reads the stream and its packets.
tracks = re.split(r"^  trak ", listing, flags=re.M)[1:]
streams = records(streams)
check(len(tracks) == len(streams) == 2, f"{len(tracks)} tracks listed, {len(streams)} streams")
for index, (block, stream) in enumerate(zip(tracks, streams)):
    own = [p for p in records(packets) if p['stream_index'] == str(index)]
    check(len(own) > 5, f"track {index}: {len(own)} packets")
    scale = stream['time_base'].split('/')[1]
    mdhd = fields(block, 'mdhd') or ''
    check(f"time_scale={scale} duration={stream['duration_ts']} " in mdhd,
          f"track {index}: mdhd is {mdhd!r}")
    code = stream['codec_tag_string']
    check(f"code={code} " in block, f"track {index}: not {code}")
    if stream['codec_type'] == 'video':
        check(f"width={stream['width']} height={stream['height']}" in fields(block, 'tkhd'),
              f"track {index}: tkhd size")
    else:
        check(f"channels={stream['channels']} " in block and
              f"rate={stream['sample_rate']} " in block, f"track {index}: sound format")
    runs = []
    for p in own:
        if runs and runs[-1][1] == p['duration']:
            runs[-1][0] += 1
        else:
            runs.append([1, p['duration']])
    sizes = [int(p['size']) for p in own]
    keys = [n + 1 for n, p in enumerate(own) if p['flags'].startswith('K')]
    chunks, follows = [], None
    for p in own:
        # The tracks' chunks alternate in this movie: a chunk begins where a packet does not follow
        # the track's last one.
        if int(p['pos']) != follows:
            chunks.append(int(p['pos']))
        follows = int(p['pos']) + int(p['size'])
    check(len(set(sizes)) > 1, f"track {index}: packets of one size")
    expected = {'stts': entries([f"{{{n}x{d}}}" for n, d in runs]),
                'stsz': 'constant_size=0 ' + entries(sizes),
                'stss': entries(keys) if len(keys) < len(own) else None,
                'stco': entries(chunks)}
    for kind, want in expected.items():
        check(fields(block, kind) == want,
              f"track {index}: {kind} is {fields(block, kind)!r}, ffprobe reads {want!r}")

for needle in ["mvhd size=108", "time_scale=600", "next_track=3", 'name="Media Handler"',
               "manufacturer=Zep ", "compression_id=-2", "bytes_per_frame=2", "esds: object=0x40"]:
    check(needle in listing, f"listing lacks {needle}")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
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
