#!/usr/bin/env bash
# The timing checks against the values computed, period by period
# (check_periods.py): the imported 4-bit counter of the golden cases, and
# ISCAS-89 circuits read in place from shared/iscas89 (skipped when absent).
# At each period where a sampled register value is wrong a violation is
# reported; from the safe period on, none.
#   usage: check_periods.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
iscas=$(cd "$here/../../.." && pwd)/shared/iscas89
if ! command -v python3 >/dev/null 2>&1; then
  echo "skipped: python3 is missing"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
  echo "== $1"
  python3 "$here/check_periods.py" "$build" "${@:2}" || failed=1
}
cp "$here/../golden/check_timing_violations/t.txt" "$work/counter.txt"
cp "$here/../golden/check_timing_violations/t.cells" "$work/counter.cells"
check counter "$work/counter" 4-24 --safe 14 --cycles 60
if [ -d "$iscas" ]; then
  for circuit in s27:4-24:18 s208:4-30:24 s1196:8-40:30; do
    IFS=: read -r name periods safe <<<"$circuit"
    "$build/gatesim-import" -o "$work/$name" "$iscas/$name.bench" || failed=1
    check "$name" "$work/$name" "$periods" --safe "$safe"
  done
else
  echo "note: $iscas is missing: the ISCAS-89 circuits are not checked"
fi
exit $failed
