#!/usr/bin/env bash
# Writes the damaged-movie recipes (OUT/recipes.txt) for every movie the reading, component and
# container fixtures made and every real-world movie of the shared folder. The damaged movies
# themselves are made one at a time by the test, in memory.
# Usage: make_fixtures.sh OUT BUILD_DIR [SHARED_DIR]
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixtures.sh"
out=${1:?usage: make_fixtures.sh OUT BUILD_DIR [SHARED_DIR]}
build=${2:?}
shared=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$out"
movies=()
for folder in "$build/fixtures/reading" "$build/fixtures/component" "$build/fixtures/container" \
    ${shared:+"$shared/media/real"}; do
  for movie in "$folder"/*.mov "$folder"/*.mp4 "$folder"/*.3gp "$folder"/*.m4a; do
    [ -f "$movie" ] && movies+=("$movie")
  done
done
python3 "$here/make_damage_recipes.py" "$out/recipes.txt" "${movies[@]}"
fixtures_finish "$out/stamp"
