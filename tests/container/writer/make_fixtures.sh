#!/usr/bin/env bash
# Makes the movies the writer tests take recorded streams from, where the container's fixtures
# have none (TIFF video), with what ffprobe reads from them (NAME.probe, NAME.sN.bin), as the
# container's fixture script does.
source "$(dirname "${BASH_SOURCE[0]}")/../../support/fixtures.sh"
out=${1:?usage: make_fixtures.sh OUTDIR}
stamp=$(sha1sum "$0" | cut -d" " -f1)
mkdir -p "$out"
cd "$out"
if [ -f stamp ] && [ "$(cat stamp)" = "$stamp" ]; then exit 0; fi
rm -f ./writer_* stamp
ff -f lavfi -i testsrc=s=96x64:r=10:d=2 -c:v tiff writer_tiff.mov
for f in writer_tiff.mov; do
  ffprobe -v error -show_streams -show_packets -of compact=p=1:nk=0 "$f" > "${f%.*}.probe"
  ff -i "$f" -map 0:0 -c copy -f data "${f%.*}.s0.bin"
done
fixtures_finish stamp "$stamp"
