#!/usr/bin/env bash
# Makes the movies the container tests read, with writers we did not write (ffmpeg, libquicktime,
# GStreamer), and beside each movie what ffprobe reads from it:
#   NAME.mov|mp4|3gp      the movie
#   NAME.probe            ffprobe -show_streams -show_packets, one "key=value|..." line per record
#   NAME.sN.bin           the bytes of stream N's packets, as ffmpeg copies them out
# With the shared folder as second argument, also the .probe and .sN.bin files of its real-world
# movies (media/real), as real_NAME.probe and so on; the movies themselves stay where they are.
# A stamp of this script's content lets a second run with the same script do nothing.
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=${1:?usage: make_fixtures.sh OUTDIR [SHARED_DIR]}
shared=${2:-}
stamp=$(sha1sum "$0" | cut -d" " -f1)
mkdir -p "$out"
cd "$out"
if [ -f stamp ] && [ "$(cat stamp)" = "$stamp" ]; then exit 0; fi
rm -f ./*.mov ./*.mp4 ./*.3gp ./*.probe ./*.bin ./list stamp

# The number of streams of a movie. (Not the lines of a stream listing: a stream with side data
# adds an empty line to it.)
stream_count() { ffprobe -v error -show_entries format=nb_streams -of csv=p=0 "$1"; }

# The edit lists as ffmpeg's mov reader reads them, one "track duration media_time rate" line per
# edit.
edits() {
  ffprobe -v trace "$1" 2>&1 | awk '
    match($0, /track\[[0-9]+\]\.edit_count/) { split(substr($0, RSTART), a, /[][]/); t = a[2] }
    match($0, /\] duration=-?[0-9]+ time=-?[0-9]+ rate=/) {
      split(substr($0, RSTART + 2), f, /[ =]/); print t, f[2], f[4], f[6] }' > "$2"
}

V="-f lavfi -i testsrc=s=160x120:r=25:d=2"
A="-f lavfi -i sine=f=440:r=44100:d=2"
A22="-f lavfi -i sine=f=440:r=22050:d=2"

# name, then ffmpeg output arguments (inputs first)
make() {
  local file=$1; shift
  ff "$@" "$file"
  echo "$file" >> list
}
make ff_mov_mp4v_aac.mov        $V $A -c:v mpeg4 -g 12 -c:a aac -ac 2
make ff_mp4_mp4v_aac_fast.mp4   $V $A -c:v mpeg4 -g 10 -c:a aac -movflags faststart
make ff_mp4_mp4v_aac.mp4        $V $A -c:v mpeg4 -g 10 -c:a aac
make ff_3gp_h263_aac.3gp        -f lavfi -i testsrc=s=176x144:r=15:d=2 $A22 -c:v h263 -c:a aac -ar 22050 -ac 1
make ff_mov_svq1_twos.mov       $V $A -c:v svq1 -c:a pcm_s16be -ac 2
make ff_mov_mjpeg_sowt.mov      $V $A -c:v mjpeg -q:v 6 -c:a pcm_s16le -ac 2 -movflags faststart
make ff_mov_h263_raw.mov        -f lavfi -i testsrc=s=176x144:r=25:d=2 $A22 -c:v h263 -c:a pcm_u8
make ff_mov_mp4v_ima4.mov       $V $A -c:v mpeg4 -c:a adpcm_ima_qt -ac 2
make ff_mov_mp4v_alaw.mov       $V $A -c:v mpeg4 -c:a pcm_alaw
make ff_mov_mp4v_ulaw.mov       $V $A -c:v mpeg4 -c:a pcm_mulaw -movflags faststart
make ff_mov_mp4v_mp3.mov        $V $A -c:v mpeg4 -c:a libmp3lame -b:a 96k
make ff_mov_mp4v_s8.mov         $V $A22 -c:v mpeg4 -c:a pcm_s8
make ff_mov_aac_only.mov        $A -c:a aac
make ff_mov_lpcm_96k.mov        -f lavfi -i sine=f=440:r=96000:d=1 -c:a pcm_s16be -ac 2
make ff_mp4_mp4v_only.mp4       $V -c:v mpeg4 -g 5
# Fragmented: movie fragments after an empty "moov", with explicit or "moof"-relative data offsets,
# after a "moov" that holds the first samples itself, and H.264 with B-frames (composition offsets
# in the runs).
make ff_mp4_frag_mp4v_aac.mp4   $V $A -c:v mpeg4 -g 10 -c:a aac -movflags +frag_keyframe+empty_moov
make ff_mp4_frag_base_moof.mp4  $V $A -c:v mpeg4 -g 10 -c:a aac \
  -movflags +frag_keyframe+empty_moov+default_base_moof
make ff_mp4_frag_moov_first.mp4 $V $A -c:v mpeg4 -g 10 -c:a aac -movflags +frag_keyframe
make ff_mp4_frag_h264_bf.mp4    $V -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p \
  -movflags +frag_keyframe+empty_moov
make ff_mov_h264_bf.mov         $V -c:v libx264 -preset fast -bf 3 -g 12 -pix_fmt yuv420p
make ff_mov_two_video.mov       $V -f lavfi -i testsrc=s=96x64:r=10:d=3 -map 0:v -map 1:v -c:v mpeg4
ff $V $A -c:v mjpeg -q:v 5 -c:a pcm_s16be lqt_input.mov
timeout 120 lqt_transcode -vc jpeg -ac twos lqt_input.mov lqt_jpeg_twos.mov >/dev/null 2>&1
echo lqt_jpeg_twos.mov >> list
timeout 120 lqt_transcode -vc mjpa -ac ima4 lqt_input.mov lqt_mjpa_ima4.mov >/dev/null 2>&1
echo lqt_mjpa_ima4.mov >> list
rm -f lqt_input.mov
gst() { timeout 120 gst-launch-1.0 -q "$@" >/dev/null; }
gst videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120,framerate=15/1 ! jpegenc ! qtmux name=m ! filesink location=gst_jpeg_sowt.mov \
    audiotestsrc num-buffers=20 ! audio/x-raw,format=S16LE,rate=22050,channels=1 ! m.
echo gst_jpeg_sowt.mov >> list
gst audiotestsrc num-buffers=20 ! audioconvert ! avenc_aac ! mp4mux ! filesink location=gst_aac.mp4
echo gst_aac.mp4 >> list
gst videotestsrc num-buffers=30 ! video/x-raw,width=176,height=144,framerate=15/1 ! avenc_h263 ! 3gppmux name=m ! filesink location=gst_s263_amr.3gp \
    audiotestsrc num-buffers=40 ! audio/x-raw,rate=8000,channels=1 ! amrnbenc ! m.
echo gst_s263_amr.3gp >> list

# Edits as other writers leave them: a stream copy from half a second on (a late start in both
# tracks), and the B-frame movie with its edit list rewritten as three edits in version 1: an empty
# one first, then two pieces of the media with a gap between them. Read by the edit tests only:
# ffprobe's packets of them follow the edits.
ff -ss 0.5 -i ff_mov_mp4v_aac.mov -c copy ff_mov_mp4v_aac_ss.mov
edits ff_mov_mp4v_aac_ss.mov ff_mov_mp4v_aac_ss.edits
python3 - ff_mov_h264_bf.mov ff_mov_h264_edits.mov <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
def find(start, end, kind):
    pos = start
    while pos + 8 <= end:
        size, k = struct.unpack('>I4s', data[pos:pos + 8])
        if size < 8 or pos + size > end:
            break
        if k == kind:
            return pos, size
        pos += size
    sys.exit('no ' + kind.decode())
path = []
start, end = 0, len(data)
for kind in (b'moov', b'trak', b'edts', b'elst'):
    pos, size = find(start, end, kind)
    path.append(pos)
    start, end = pos + 8, pos + size
if find(0, len(data), b'mdat')[0] > path[0]:
    sys.exit('the movie header must come after the media')
entries = [(200, -1), (1000, 1024), (500, 14848)]
body = struct.pack('>I4sII', 16 + 20 * len(entries), b'elst', 1 << 24, len(entries))
for duration, media_time in entries:
    body += struct.pack('>QqI', duration, media_time, 0x10000)
elst = path[3]
old_size = struct.unpack_from('>I', data, elst)[0]
data[elst:elst + old_size] = body
for pos in path[:3]:
    struct.pack_into('>I', data, pos, struct.unpack_from('>I', data, pos)[0] + len(body) - old_size)
open(sys.argv[2], 'wb').write(data)
PY
edits ff_mov_h264_edits.mov ff_mov_h264_edits.edits

for f in $(cat list); do
  probe "$f" "${f%.*}.probe"
  edits "$f" "${f%.*}.edits"
  n=$(stream_count "$f")
  for ((s = 0; s < n; s++)); do
    ff -i "$f" -map 0:$s -c copy -f data "${f%.*}.s$s.bin"
  done
done
# Gaps between fragments: the fragmented movie with 6400 media units added to the decode time
# ("tfdt") of every track fragment from the third "moof" on, and ffprobe's packet times of it.
python3 - ff_mp4_frag_mp4v_aac.mp4 ff_mp4_frag_gap.mp4 6400 <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
gap = int(sys.argv[3])
def atoms(start, end):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        if size < 8 or pos + size > end:
            return
        yield pos, size, kind
        pos += size
moofs = 0
for pos, size, kind in atoms(0, len(data)):
    if kind != b'moof':
        continue
    moofs += 1
    for tpos, tsize, tkind in atoms(pos + 8, pos + size):
        for dpos, dsize, dkind in atoms(tpos + 8, tpos + tsize) if tkind == b'traf' else ():
            if dkind == b'tfdt' and moofs >= 3:
                fmt = '>Q' if data[dpos + 8] == 1 else '>I'
                (value,) = struct.unpack_from(fmt, data, dpos + 12)
                struct.pack_into(fmt, data, dpos + 12, value + gap)
open(sys.argv[2], 'wb').write(data)
PY
probe ff_mp4_frag_gap.mp4 ff_mp4_frag_gap.probe
if [ -n "$shared" ] && [ -d "$shared/media/real" ]; then
  for movie in "$shared"/media/real/rw*; do
    b=real_$(basename "${movie%.*}")
    probe "$movie" "$b.probe"
    n=$(stream_count "$movie")
    for ((s = 0; s < n; s++)); do
      # Quieter than the other copies: ffmpeg's data muxer complains of some real movies' timestamps,
      # which do not change the bytes copied out.
      ff -loglevel fatal -i "$movie" -map 0:$s -c copy -f data "$b.s$s.bin"
    done
  done
fi
fixtures_finish stamp "$stamp"
