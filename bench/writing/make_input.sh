#!/usr/bin/env bash
# The recorded streams of the writing benchmark, made once into a folder: a 640x480 MPEG-4 movie of
# 10,000 frames at 25 fps with 44.1 kHz AAC (input.mov), its video and sound packets as ffmpeg
# copies them out (video.bin, audio.bin) and their sizes and key flags (video.txt, audio.txt).
set -euo pipefail
out=${1:?usage: make_input.sh OUTDIR}
mkdir -p "$out"
cd "$out"
[ -f done ] && exit 0
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=640x480:r=25:d=400 -f lavfi -i sine=f=440:r=44100:d=400 \
  -c:v mpeg4 -q:v 5 -g 25 -c:a aac -ac 2 input.mov
ffmpeg -nostdin -v error -y -i input.mov -map 0:v -c copy -f data video.bin
ffmpeg -nostdin -v error -y -i input.mov -map 0:a -c copy -f data audio.bin
ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv=p=0 input.mov > video.txt
ffprobe -v error -select_streams a:0 -show_entries packet=size,flags -of csv=p=0 input.mov > audio.txt
touch done
