#!/usr/bin/env bash
# Decodes the movies the encode tests wrote with the ffmpeg command and checks each against its
# source pictures: the frame count, the quality (PSNR, or identity for lossless codings), and that
# no sample marked as a sync sample decodes as a predicted picture.
# Usage: check_encoded.sh <folder with the *.info files>
set -uo pipefail
dir=$1
shopt -s nullglob
infos=("$dir"/*.info)
if [ ${#infos[@]} -eq 0 ]; then echo "no encoded movies in $dir (the encode tests did not run)"; exit 1; fi
failed=0
for info in "${infos[@]}"; do
  stem=${info%.info}
  read -r width height frames minimum < "$info"
  movie=$stem.mov
  name=$(basename "$stem")
  count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
  if [ "$count" != "$frames" ]; then echo "$name: ffmpeg decodes $count frames, expected $frames"; failed=1; continue; fi
  psnr=$(ffmpeg -nostdin -hide_banner -i "$movie" -f rawvideo -pix_fmt bgra -s "${width}x$height" -i "$stem.source.bgra" \
           -lavfi "[0:v]settb=1/25,setpts=N,format=bgra[a];[1:v]settb=1/25,setpts=N,format=bgra[b];[a][b]psnr" -f null - 2>&1 |
         sed -n 's/.*PSNR.* average:\([^ ]*\).*/\1/p' | tail -1)
  if [ -z "$psnr" ]; then echo "$name: no PSNR from ffmpeg"; failed=1; continue; fi
  if [ "$minimum" = inf ]; then
    [ "$psnr" = inf ] || { echo "$name: lossless coding decodes with PSNR $psnr"; failed=1; }
  elif [ "$psnr" != inf ] && ! awk -v p="$psnr" -v m="$minimum" 'BEGIN { exit !(p >= m) }'; then
    echo "$name: PSNR $psnr below $minimum"; failed=1
  fi
  # Sync samples (from our key flags) against the picture types ffmpeg decodes.
  keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 "$movie" | cut -c1 | tr -d '\n')
  types=$(ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 "$movie" | tr -d '\n')
  for ((i = 0; i < ${#keys}; i++)); do
    # Intra-only decoders may leave the picture type unknown ("?"); a key frame is never P or B.
    if [ "${keys:i:1}" = K ] && [[ "${types:i:1}" == [PB] ]]; then
      echo "$name: sample $i is marked as a key frame but decodes as ${types:i:1}"; failed=1
    fi
  done
  echo "$name: $count frames, PSNR $psnr, keys $keys, types $types"
done
exit $failed
