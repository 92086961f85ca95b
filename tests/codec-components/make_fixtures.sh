#!/usr/bin/env bash
# Makes the reference media of the codec-component tests with Debian's ffmpeg (and opencore-amr's
# own encoder for AMR), cached in the folder given: coded streams and ffmpeg's decode of each.
# Usage: make_fixtures.sh OUTPUT_DIR SOURCE_DIR SHARED_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=$1
src=$2
shared=${3:-}
stamp="$out/.complete-v9"
[ -f "$stamp" ] && exit 0
mkdir -p "$out"
cd "$out"

# Video: MPEG-4 Part 2 elementary streams with and without B-frames, and ffmpeg's own decode of
# each as 32-bit BGRA (presentation order), plus an MP4 of the B-frame stream for its "esds".
video="testsrc2=size=320x240:rate=25"
ff -f lavfi -i "$video" -t 2 -c:v mpeg4 -q:v 4 -g 12 -bf 0 -f m4v v_ip.m4v
ff -f lavfi -i "$video" -t 2 -c:v mpeg4 -q:v 4 -g 12 -bf 2 -f m4v v_bf.m4v
ff -f lavfi -i "testsrc2=size=640x480:rate=25" -t 4 -c:v mpeg4 -q:v 3 -g 25 -bf 0 -f m4v v_640.m4v
for v in v_ip v_bf; do ff -i $v.m4v -f rawvideo -pix_fmt bgra $v.bgra; done
ff -i v_bf.m4v -c copy -f mp4 v_bf.mp4
# MPEG-2 video, which MP4 files also store under "mp4v" (the "esds" object type tells).
ff -f lavfi -i "$video" -t 2 -c:v mpeg2video -q:v 4 -g 12 -bf 2 -f mpeg2video v_m2v.m2v
ff -i v_m2v.m2v -c copy -f mp4 v_m2v.mp4
ff -i v_m2v.m2v -f rawvideo -pix_fmt bgra v_m2v.bgra
# Colours: MPEG-4 video says none in its stream, so the description's "colr" alone tells BT.709
# ("nclc" of a QuickTime movie) or BT.709 at full range ("nclx" of an MP4); MPEG-2 video tags BT.709
# in its own stream too. ffmpeg's decode of each movie honours them.
tags709="-colorspace bt709 -color_primaries bt709 -color_trc bt709"
ff -f lavfi -i "$video" -t 1 -c:v mpeg4 -q:v 4 -g 12 -bf 0 $tags709 v_colr709.mov
ff -f lavfi -i "$video" -t 1 -c:v mpeg4 -q:v 4 -g 12 -bf 0 $tags709 -color_range pc v_nclx_full.mp4
ff -f lavfi -i "$video" -t 1 -c:v mpeg2video -q:v 4 -g 12 -bf 0 $tags709 v_m2v_709.mp4
for v in v_colr709.mov v_nclx_full.mp4 v_m2v_709.mp4; do
  ff -i $v -f rawvideo -pix_fmt bgra ${v%.*}.bgra
done
ff -i v_colr709.mov -c copy -f m4v v_colr709.m4v
ff -i v_nclx_full.mp4 -c copy -f m4v v_nclx_full.m4v
ff -i v_m2v_709.mp4 -c copy -f mpeg2video v_m2v_709.m2v
# The source pictures of the encode round trips: the same pattern as raw BGRA.
ff -f lavfi -i "$video" -frames:v 30 -f rawvideo -pix_fmt bgra src_320x240.bgra

# Audio sources: a stereo pair of tones and a mono tone.
stereo="aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=44100:d=2"
mono="aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=2"
ff -f lavfi -i "$stereo" -c:a aac -b:a 128k -f adts a_aac_stereo.aac
ff -f lavfi -i "$mono" -c:a aac -b:a 96k -f adts a_aac_mono.aac
ff -f lavfi -i "$stereo" -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 a_mp3.mp3
ff -f lavfi -i "$mono" -ar 8000 -c:a pcm_alaw -f alaw a_alaw.raw
ff -f lavfi -i "$mono" -ar 8000 -c:a pcm_mulaw -f mulaw a_ulaw.raw
ff -f lavfi -i "$mono" -ar 8000 -c:a libgsm -f gsm a_gsm.raw
ff -f lavfi -i "$mono" -ar 8000 -c:a libgsm_ms -f wav a_gsm_ms.wav
ff -f lavfi -i "$stereo" -c:a pcm_s16le -f s16le a_pcm16.raw
ff -f lavfi -i "$mono" -ar 22050 -c:a pcm_u8 -f u8 a_pcm8.raw
ff -f lavfi -i "$stereo" -c:a pcm_s24be -f s24be a_in24.raw
ff -f lavfi -i "$stereo" -c:a adpcm_ms -f wav a_msadpcm.wav
ff -f lavfi -i "$stereo" -c:a adpcm_ima_wav -f wav a_imawav.wav

for f in s32be f32be f64be s16be; do ff -f lavfi -i "$stereo" -c:a pcm_$f -f $f a_$f.raw; done
# MACE has no encoder here, but any bytes are MACE data: the same random bytes in an AIFF-C file
# (which ffmpeg reads) and raw (which the tests hand over).
python3 - <<'PY'
import math, random, struct
random.seed(11)
data = bytes(random.getrandbits(8) for _ in range(6000))
open('a_mace.raw', 'wb').write(data)
def extended(value):
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value / 2 ** exponent * (1 << 63))
    return struct.pack('>HQ', exponent + 16383, mantissa)
for kind, per_packet in (('MAC3', 2), ('MAC6', 1)):
    comm = struct.pack('>hIh', 1, len(data) // per_packet, 16) + extended(22050) + kind.encode() + b'\x00\x00'
    chunks = b'FVER' + struct.pack('>II', 4, 0xA2805140)
    chunks += b'COMM' + struct.pack('>I', len(comm)) + comm
    chunks += b'SSND' + struct.pack('>III', len(data) + 8, 0, 0) + data
    open('a_%s.aifc' % kind.lower(), 'wb').write(b'FORM' + struct.pack('>I', len(chunks) + 4) + b'AIFC' + chunks)
PY

# ffmpeg's decode of each as 16-bit little-endian PCM at the stream's own rate and channel count.
ff -i a_aac_stereo.aac -f s16le ref_aac_stereo.s16
ff -i a_aac_mono.aac -f s16le ref_aac_mono.s16
ff -i a_mp3.mp3 -f s16le ref_mp3.s16
ff -f lavfi -i "$stereo" -c:a adpcm_ima_qt -f mov a_ima4.mov
ff -i a_ima4.mov -f s16le ref_ima4.s16
# The IMA packets themselves: the payload of the movie's "mdat" (one track, packets back to back).
python3 - a_ima4.mov a_ima4.raw <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
while pos + 8 <= len(data):
    size, kind = struct.unpack('>I4s', data[pos:pos + 8])
    header = 8
    if size == 1:
        size = struct.unpack('>Q', data[pos + 8:pos + 16])[0]
        header = 16
    if kind == b'mdat':
        open(sys.argv[2], 'wb').write(data[pos + header:pos + size])
        break
    if size < 8:
        break
    pos += size
PY
ff -f alaw -ar 8000 -ac 1 -i a_alaw.raw -f s16le ref_alaw.s16
ff -f mulaw -ar 8000 -ac 1 -i a_ulaw.raw -f s16le ref_ulaw.s16
ff -f gsm -i a_gsm.raw -f s16le ref_gsm.s16
ff -i a_gsm_ms.wav -f s16le ref_gsm_ms.s16
ff -f s24be -ar 44100 -ac 2 -i a_in24.raw -f s16le ref_in24.s16
ff -f u8 -ar 22050 -ac 1 -i a_pcm8.raw -f s16le ref_pcm8.s16
for f in s32be f32be f64be s16be; do ff -f $f -ar 44100 -ac 2 -i a_$f.raw -f s16le ref_$f.s16; done
ff -i a_mac3.aifc -f s16le ref_mac3.s16
ff -i a_mac6.aifc -f s16le ref_mac6.s16
ff -i a_msadpcm.wav -f s16le ref_msadpcm.s16
ff -i a_imawav.wav -f s16le ref_imawav.s16
# Resampling and remixing reference: ffmpeg's own conversion of the stereo PCM to 22050 Hz mono.
ff -f s16le -ar 44100 -ac 2 -i a_pcm16.raw -ar 22050 -ac 1 -f s16le ref_pcm16_22050_mono.s16

# AMR narrowband made by opencore-amr's encoder (a small helper built here) and decoded by its
# decoder, the 3GPP reference decoder's arithmetic.
ff -f lavfi -i "$mono" -ar 8000 -f s16le a_speech_8k.s16
cc -O2 -o amr_fixture "$src/amr_fixture.c" $(pkg-config --cflags --libs opencore-amrnb)
./amr_fixture a_speech_8k.s16 a_amr.amr 7
./amr_fixture -d a_amr.amr ref_amr.s16

# ffmpeg's decode of the MPEG-4 video and the AAC and AMR sound of real movies from other writers
# (edit lists ignored, so that every sample is decoded as stored).
real="$shared/media/real"
if [ -d "$real" ]; then
  rf() { ff -ignore_editlist 1 -i "$real/$1" "${@:2}"; }
  rf rw01_apple_sample_mpeg4_mp4v_aac.mp4 -map 0:v:0 -vsync 0 -f rawvideo -pix_fmt bgra ref_rw01.bgra
  rf rw01_apple_sample_mpeg4_mp4v_aac.mp4 -map 0:a:0 -f s16le ref_rw01.s16
  rf rw04_3gp5_mp4v_samr_2hint.3gp -map 0:v:0 -vsync 0 -frames:v 200 -f rawvideo -pix_fmt bgra ref_rw04.bgra
  # AMR samples may hold several frames; ffmpeg copies all of them into an AMR file, which
  # opencore's decoder decodes.
  for m in rw04_3gp5_mp4v_samr_2hint.3gp:ref_rw04 rw03_phone_MOV00006_s263_samr.3gp:ref_rw03; do
    rf "${m%%:*}" -map 0:a:0 -c copy -f amr "${m##*:}.amr"
    ./amr_fixture -d "${m##*:}.amr" "${m##*:}.s16"
  done
  rf rw11_faac_aac_mono22k.mp4 -map 0:a:0 -f s16le ref_rw11.s16
fi

# Sound codings of today's movies in MP4 (beside a small picture), and ffmpeg's decode of each with
# the edit list ignored, so that every sample is decoded as stored.
for s in ac3:ac3 eac3:eac3 flac:flac; do
  ff -f lavfi -i "testsrc2=size=64x48:rate=5:duration=1" -f lavfi -i "$stereo" -map 0:v -map 1:a \
    -c:v mpeg4 -c:a "${s%%:*}" -strict -2 "s_${s##*:}.mp4"
  ff -ignore_editlist 1 -i "s_${s##*:}.mp4" -map 0:a -f s16le "ref_s_${s##*:}.s16"
done

fixtures_finish "$stamp"
