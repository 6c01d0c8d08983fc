#!/usr/bin/env bash
# gatesim-timing on a circuit of about a million gates against gatesim's
# reading of the same circuit, in the same run: a BLIF netlist of
# tests/import/make_big_blif.sh (46 MB, 40,000 flip-flops on one clock)
# imported with every delay 1 (one model for all the cells) and with delays
# from 1 to 4 (a model for nearly each cell). For each, the best of three of
# `gatesim -fBASE` with an empty stimulus (reading the circuit, nothing to
# simulate) and of `gatesim-timing BASE` (reading the circuit and the cell
# map, timing the cells and the circuit, writing the report to /dev/null),
# on one thread and on the default threads, and the ratio. A benchmark to
# run by hand.
#   timing_benchmark.sh BUILD_DIR [MEGABYTES]
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [MEGABYTES]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
megabytes=${2:-46}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The best wall-clock seconds of three runs of the command.
best() {
  local least="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1)
    if [ -z "$least" ] || [ "$(echo "$t < $least" | bc -l)" = 1 ]; then least=$t; fi
  done
  echo "$least"
}

bash "$here/../tests/import/make_big_blif.sh" "$megabytes" 1 40000 >big.blif
printf '%-16s %9s %9s %12s %8s %12s %8s\n' delays gates gatesim "timing (1)" ratio "timing (N)" ratio
for variant in uniform random; do
  options=()
  [ "$variant" = random ] && options=(--random-delays 1 4 5)
  "$build/gatesim-import" "${options[@]}" -o "$variant" big.blif 2>/dev/null
  echo "STIMULUS $variant" >"${variant}_v.txt"
  gates=$(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' "$variant.txt")
  reading=$(best "$build/gatesim" "-f$variant")
  one=$(best "$build/gatesim-timing" --threads 1 -o /dev/null "$variant")
  many=$(best "$build/gatesim-timing" -o /dev/null "$variant")
  printf '%-16s %9s %8.2fs %11.2fs %7.1fx %11.2fs %7.1fx\n' "$variant" "$gates" "$reading" "$one" \
    "$(echo "$one / $reading" | bc -l)" "$many" "$(echo "$many / $reading" | bc -l)"
done
