#!/usr/bin/env bash
# Measures how fast gatesim-import reads: the ISCAS-85 netlist c7552 from the
# shared folder (when it is there), a generated BLIF of MEGABYTES megabytes
# (default 100; see make_big_blif.sh), and a sequential one of a million
# covers and 100,000 flip-flops (.latch lines). Each import runs three
# times and the best time counts. A benchmark to run by hand, not a test.
# An import that fails (a crash above all) is reported FAILED with its status
# instead of a time, and the script then exits 1.
#   measure_speed.sh BUILD_DIR [MEGABYTES]
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [MEGABYTES]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
megabytes=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
c7552=$here/../../../shared/iscas85/c7552.bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"
script_need_programs "$build" gatesim-import
failed=0

# The best of three wall-clock times of one import, in seconds; the failure
# in words (and status 1) when a run fails.
best_time() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    script_run "$build/gatesim-import" "$@" >/dev/null 2>import.err
    end=$(date +%s.%N)
    if [ "$run_status" -ne 0 ]; then
      echo "FAILED: $(script_failure_text gatesim-import "$run_status" import.err)"
      return 1
    fi
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

if [ -f "$c7552" ]; then
  if seconds=$(best_time --stimulus random --period 5 --seed 1 "$c7552"); then
    echo "c7552.bench ($(wc -c <"$c7552") bytes): $seconds s"
  else
    echo "c7552.bench: $seconds"
    failed=1
  fi
else
  echo "c7552.bench: skipped, $c7552 is absent"
fi
bash "$here/make_big_blif.sh" "$megabytes" >big.blif
bytes=$(wc -c <big.blif)
if seconds=$(best_time big.blif); then
  echo "big.blif ($bytes bytes, $(grep -c '^\.names' big.blif) covers): $seconds s," \
       "$(echo "$bytes / 1000000 / $seconds" | bc -l | xargs printf '%.0f') MB/s"
else
  echo "big.blif ($bytes bytes): $seconds"
  failed=1
fi
# Some 81 bytes a cover: 81 MB hold a million of them.
bash "$here/make_big_blif.sh" 81 1 100000 >latches.blif
bytes=$(wc -c <latches.blif)
if seconds=$(best_time latches.blif); then
  echo "latches.blif ($bytes bytes, $(grep -c '^\.names' latches.blif) covers," \
       "$(grep -c '^\.latch' latches.blif) flip-flops): $seconds s," \
       "$(echo "$bytes / 1000000 / $seconds" | bc -l | xargs printf '%.0f') MB/s"
else
  echo "latches.blif ($bytes bytes): $seconds"
  failed=1
fi
exit $failed
