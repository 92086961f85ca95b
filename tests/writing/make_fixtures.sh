#!/usr/bin/env bash
# Makes the sources the writing tests write from, with Debian's ffmpeg:
#   source.bgra          50 pictures of 160x120 (moving test pattern with a counter), BGRA, top row
#                        first, picture after picture: 2 s at 25 fps
#   source.s16           2 s of two tones, 44100 Hz stereo, 16-bit little-endian
#   source_8000m.s16     the same sound at 8000 Hz mono (what the AMR profiles store)
#   source.mov           a movie of both (MPEG-4 video, AAC sound) for zepqt transcode
# A stamp of this script's content lets a second run with the same script do nothing.
# Usage: make_fixtures.sh OUTDIR
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=${1:?usage: make_fixtures.sh OUTDIR}
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
stamp=$(sha1sum "$self" | cut -d" " -f1)
mkdir -p "$out"
cd "$out"
if [ -f stamp ] && [ "$(cat stamp)" = "$stamp" ]; then exit 0; fi
rm -f ./*.bgra ./*.s16 ./*.mov stamp

V="-f lavfi -i testsrc=s=160x120:r=25:d=2"
A="-f lavfi -i sine=f=440:r=44100:d=2 -f lavfi -i sine=f=660:r=44100:d=2"
ff $V -f rawvideo -pix_fmt bgra source.bgra
ff $A -filter_complex "[0:a][1:a]amerge=inputs=2" -f s16le -ac 2 source.s16
ff -f lavfi -i sine=f=440:r=8000:d=2 -f s16le -ac 1 source_8000m.s16
ff $V $A -filter_complex "[1:a][2:a]amerge=inputs=2[a]" -map 0:v -map "[a]" -c:v mpeg4 -q:v 3 \
  -c:a aac -b:a 128k source.mov
fixtures_finish stamp "$stamp"
