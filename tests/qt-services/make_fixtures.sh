#!/usr/bin/env bash
# Makes the movies the QuickTime services tests decode, with Debian's ffmpeg, and libavcodec's own
# decode of each into raw BGRA frames (top-down, one frame after another) as the reference. Movies
# from other writers are decoded from the shared folder in place. Outputs are kept between runs.
# Usage: make_fixtures.sh <output folder> <shared folder>
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=$1
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
shared=$2
mkdir -p "$out"
cd "$out"
stamp=fixtures.done
script_sum=$(cksum < "$self")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$script_sum" ]; then exit 0; fi
rm -f "$stamp"

src() { echo "testsrc2=size=$1:rate=10"; }

# name, size, frame count, encoding options (the container follows the name's extension)
make() {
  local name=$1 size=$2 frames=$3; shift 3
  ff -f lavfi -i "$(src "$size")" -frames:v "$frames" "$@" "$name"
}
make h263_176x144.3gp 176x144 12 -c:v h263 -g 5
make h263_128x96.mov 128x96 8 -c:v h263 -g 4
make svq1_160x120.mov 160x120 12 -c:v svq1 -g 5
make tiff_96x64.mov 96x64 4 -c:v tiff -pix_fmt rgb24
make jpeg_160x120.mov 160x120 6 -c:v mjpeg -pix_fmt yuvj420p -q:v 3
make mjpa_160x120.mov 160x120 4 -c:v mjpeg -pix_fmt yuvj422p -q:v 3 -tag:v mjpa
make rle_96x64.mov 96x64 6 -c:v qtrle -pix_fmt rgb24
# Debian's ffmpeg 5.1 rpza encoder corrupts its heap at some sizes (96x64, 160x120), so the rpza
# movie is kept in the tree instead: made once by
#   MALLOC_CHECK_=3 ffmpeg -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 4 -c:v rpza \
#       -fflags +bitexact -map_metadata -1 rpza_64x48.mov
cp "$(dirname "$self")/data/rpza_64x48.mov" .
make cvid_96x64.mov 96x64 4 -c:v cinepak
make smc_96x64.mov 96x64 4 -c:v smc -pix_fmt pal8
make raw_64x48.mov 64x48 3 -c:v rawvideo -pix_fmt rgb24 -tag:v "raw "
make png_96x64.mov 96x64 3 -c:v png -pix_fmt rgb24
make avc1_160x120.mp4 160x120 10 -c:v libx264 -bf 0 -g 5 -pix_fmt yuv420p -preset fast
# Codings of today's movies; those with B-frames reorder (decode order differs from presentation).
make avc1_bframes_160x120.mp4 160x120 24 -c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p -preset fast
make avc1_bframes_moov_first_160x120.mov 160x120 16 -c:v libx264 -bf 3 -g 8 -pix_fmt yuv420p \
  -movflags +faststart
make hvc1_bframes_160x120.mp4 160x120 16 -c:v libx265 -tag:v hvc1 -g 8 -pix_fmt yuv420p \
  -x265-params log-level=error:bframes=3
make hev1_128x96.mp4 128x96 8 -c:v libx265 -tag:v hev1 -g 4 -pix_fmt yuv420p \
  -x265-params log-level=error
make apcn_160x120.mov 160x120 3 -c:v prores_ks -profile:v 2
make ap4h_96x64.mov 96x64 2 -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le
make dvc_720x480.mov 720x480 2 -c:v dvvideo -pix_fmt yuv411p -r 30000/1001
make dv5p_720x576.mov 720x576 2 -c:v dvvideo -pix_fmt yuv422p -r 25
make vp09_160x120.mp4 160x120 10 -c:v libvpx-vp9 -g 5 -deadline realtime -cpu-used 8 -b:v 200k
make av01_160x120.mp4 160x120 8 -c:v libaom-av1 -g 4 -cpu-used 8 -b:v 200k
make yuv2_96x64.mov 96x64 3 -c:v rawvideo -pix_fmt yuyv422 -tag:v yuv2
make 2vuy_96x64.mov 96x64 3 -c:v rawvideo -pix_fmt uyvy422
make yuvs_96x64.mov 96x64 3 -c:v rawvideo -pix_fmt yuyv422
make v210_96x64.mov 96x64 3 -c:v v210
make tga_96x64.mov 96x64 3 -c:v targa -pix_fmt bgra
make H261_176x144.mov 176x144 6 -c:v h261 -g 3
make H263_176x144.mov 176x144 6 -c:v h263p -g 3
make mjp2_96x64.mov 96x64 3 -c:v jpeg2000
# Widths that are not whole groups of 16 pixels (rows narrower than the converters' vectors)
make avc1_34x18.mp4 34x18 6 -c:v libx264 -bf 2 -g 3 -pix_fmt yuv420p -preset fast
make jpeg_100x20.mov 100x20 3 -c:v mjpeg -pix_fmt yuvj420p -q:v 3
make hdv2_160x120.mov 160x120 12 -c:v mpeg2video -bf 2 -g 6 -tag:v hdv2
make mx5p_720x512.mov 720x512 2 -c:v mpeg2video -g 1 -pix_fmt yuv422p -tag:v mx5p
# Colours: pictures tagged BT.709 or BT.2020 in the stream and in the "colr" atom (as phones and
# cameras write them), full-range pictures, and streams that say nothing whose "colr" alone gives
# the matrix ("nclc") or the matrix and range ("nclx").
tags709="-colorspace bt709 -color_primaries bt709 -color_trc bt709"
make avc1_bt709_320x240.mov 320x240 8 -c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p $tags709 -preset fast
make avc1_full_160x120.mp4 160x120 6 -c:v libx264 -pix_fmt yuv420p -color_range pc -preset fast
make avc1_bt2020_160x120.mp4 160x120 6 -c:v libx264 -pix_fmt yuv420p -colorspace bt2020nc \
  -color_primaries bt2020 -color_trc bt2020-10 -preset fast
make hvc1_bt709_full_128x96.mp4 128x96 6 -c:v libx265 -tag:v hvc1 -pix_fmt yuv420p $tags709 \
  -color_range pc -x265-params log-level=error
make hdv2_bt709_160x120.mov 160x120 8 -c:v mpeg2video -bf 2 -g 4 $tags709 -tag:v hdv2
ff -i avc1_160x120.mp4 -c copy $tags709 avc1_colr_bt709_160x120.mov
ff -i avc1_160x120.mp4 -c copy $tags709 -color_range pc avc1_nclx_full_160x120.mp4
# ProRes frames state their colours themselves (here: unspecified), which win over the "colr".
ff -i apcn_160x120.mov -c copy $tags709 apcn_colr_bt709_160x120.mov

reference() { ff -i "$1" -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt bgra "${@:3}" "$2"; }
for movie in *.3gp *.mov *.mp4; do reference "$movie" "$movie.bgra"; done
# The phone's movie repeats time stamps, which the raw writer reports; every frame is still written.
for movie in rw02_quicktime3_cmov_smc_twos8bit.mov rw03_phone_MOV00006_s263_samr.3gp \
             rw06_quicktime7_photo-jpeg_320x240_25fps.mov rw07_quicktime7_png_320x240_25fps.mov; do
  if [ -f "$shared/media/real/$movie" ]; then reference "$shared/media/real/$movie" "$movie.bgra" -loglevel fatal; fi
done
# Today's movies: every sample's picture as stored (no edit list applied, not turned by the matrix).
for movie in td12_hevc_bt2020_rotate90_aac.mp4 td13_phone_hevc_hdr_rotate90_aac.mov \
             td14_h264_bt709_nclx_colr.mp4 td16_h264_fullrange_shorter_aac.mp4 \
             td17_h264_bframes_editlist.mp4 td18_h264_editlist_preroll_aac.mp4; do
  if [ -f "$shared/media/today/$movie" ]; then
    ff -noautorotate -ignore_editlist 1 -i "$shared/media/today/$movie" -map 0:v:0 -vsync passthrough \
      -f rawvideo -pix_fmt bgra "$movie.bgra"
  fi
done
fixtures_finish "$stamp" "$script_sum"
