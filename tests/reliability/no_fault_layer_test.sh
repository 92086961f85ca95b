#!/usr/bin/env bash
# The failing file layer is in test programs only: the platform layer defines the file calls with C
# linkage (the names the test programs' layer stands in front of), the test program has the layer,
# and no shipped module or program carries any of it.
# Usage: no_fault_layer_test.sh TEST_PROGRAM PLATFORM_LIBRARY SHIPPED...
set -uo pipefail
program=$1 platform=$2; shift 2
status=0
exported=$(nm -D --defined-only "$platform")
for call in CreateFileA ReadFile WriteFile SetEndOfFile; do
  grep -qE " T $call\$" <<<"$exported" ||
    { echo "$platform does not define $call with C linkage"; status=1; }
done
grep -q 'zep::test::FileFaults::FileFaults' <<<"$(nm -C "$program")" ||
  { echo "$program does not carry the failing file layer"; status=1; }
for shipped in "$platform" "$@"; do
  if grep -qE 'FileFaults|file_faults' <<<"$(nm -C "$shipped" 2>/dev/null)"; then
    echo "$shipped carries the failing file layer"; status=1
  fi
  if grep -qE 'FileFaults|file_faults' <<<"$(nm -C -D "$shipped")"; then
    echo "$shipped exports the failing file layer"; status=1
  fi
done
[ $status = 0 ] && echo "the failing file layer is in $(basename "$program") only"
exit $status
