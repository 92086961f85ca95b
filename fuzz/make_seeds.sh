#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets from the movies the test fixtures made and the shared
# real-world movies: OUT/movies (the movies themselves, for the movie targets) and OUT/descriptions
# (each track's sample description and first chunks, for the description target) and OUT/writing
# (programs of writing calls, for the writing target) and OUT/dispatch (programs of late-bound calls,
# for the dispatch target).
# Usage: make_seeds.sh OUT BUILD_DIR SHARED_DIR
set -uo pipefail
out=${1:?usage: make_seeds.sh OUT BUILD_DIR SHARED_DIR}
build=${2:?}
shared=${3:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$out/movies" "$out/descriptions" "$out/writing" "$out/dispatch"
mkdir -p "$out/movies" "$out/descriptions" "$out/writing" "$out/dispatch"
for folder in "$build/fixtures/reading" "$build/fixtures/reading/truncated" \
    "$build/fixtures/component" "$build/fixtures/container" "$shared/media/real"; do
  [ -d "$folder" ] || continue
  tag=$(basename "$folder")
  for movie in "$folder"/*.mov "$folder"/*.mp4 "$folder"/*.3gp "$folder"/*.m4a; do
    [ -f "$movie" ] || continue
    cp "$movie" "$out/movies/$tag-$(basename "$movie")"
  done
done
count=$(find "$out/movies" -type f | wc -l)
echo "movie seeds: $count"
[ "$count" -gt 0 ] || { echo "no movies: the fixtures are made by the *_fixtures tests" >&2; exit 1; }
python3 "$here/make_description_seeds.py" "$out/descriptions" "$out"/movies/*
python3 "$here/make_writing_seeds.py" "$out/writing"
python3 "$here/make_dispatch_seeds.py" "$out/dispatch" "$here/../src/component/automation/dispatch_members.cpp"
