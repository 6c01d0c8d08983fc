#!/usr/bin/env bash
# The waveform files of gatesim-vcd side by side, in one run: the FST
# against the VCD of the same run (size, whole run's time, peak memory), and
# what --saif adds to a run.
#
#   bash bench/waveform_benchmark.sh [-b BUILD] [-r RUNS] [-u UNTIL] [-t THREADS]
#
# Workloads: dag100k (bench/make_workload dag, its 61 time units) and the
# 10,000-bit shift register of bench/sequential_benchmark.sh (through Yosys,
# clocked with a period of 20 until UNTIL, default 200000: a VCD of some 2 GB,
# so the work folder, a new temporary one under TMPDIR, needs that room), and
# the shift register again until UNTIL/10, whose FST's peak memory must be
# that of the long run: it follows a block, not the run. A run writes its file
# into the work folder (the page cache, as a user's run does), and its time
# is the median of RUNS (default 3) runs of the whole program, reading and
# simulating included, on THREADS threads (default: as gatesim-vcd chooses,
# GATESIM_THREADS or the processors, at most 8). The
# SAIF rows run the VCD to /dev/null with and without --saif, and write the
# SAIF of the ring oscillator until 1,000 and 1,000,000 time units: its size
# must not grow with the run.
#
# Rows whose Yosys is missing are skipped; a run of ours that fails marks its
# row FAILED and the script exits 1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
runs=3
until=200000
threads=${GATESIM_THREADS:-}
while getopts "b:r:u:t:" option; do
  case $option in
    b) build=$(cd "$OPTARG" && pwd) ;;
    r) runs=$OPTARG ;;
    u) until=$OPTARG ;;
    t) threads=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD] [-r RUNS] [-u UNTIL] [-t THREADS]" >&2; exit 2 ;;
  esac
done
for program in gatesim-vcd gatesim-import gatesim-stimulus bench/make_workload; do
  if [ ! -x "$build/$program" ]; then
    echo "$0: $build/$program is not built" >&2
    exit 2
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/waveform_benchmark.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if [ -n "$threads" ]; then export GATESIM_THREADS=$threads; fi
failed=0

# measure OUT ARGS...: runs gatesim-vcd RUNS times; sets seconds (the
# median), peak (MB, the largest) and size (bytes of OUT).
measure() {
  local out=$1
  shift
  local times=() i start end
  peak=0
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s.%N)
    if ! /usr/bin/time -f %M -o time.txt "$build/gatesim-vcd" "$@" >/dev/null 2>run.err; then
      echo "FAILED: gatesim-vcd $*: $(tail -n 1 run.err)" >&2
      failed=1
      seconds=FAILED
      return
    fi
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
    local kb
    kb=$(tail -n 1 time.txt)
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  seconds=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }')
  peak=$((peak / 1024))
  size=0
  if [ -f "$out" ]; then size=$(stat -c %s "$out"); fi
}

row() {  # WORKLOAD BASE ARGS...
  local name=$1 base=$2
  shift 2
  measure "$base.vcd" --no-save -o "$base.vcd" "$@" "$base"
  local vcd_s=$seconds vcd_mb=$peak vcd_size=$size
  rm -f "$base.vcd"
  measure "$base.fst" --no-save -o "$base.fst" "$@" "$base"
  local fst_s=$seconds fst_mb=$peak fst_size=$size
  rm -f "$base.fst"
  if [ "$vcd_s" = FAILED ] || [ "$fst_s" = FAILED ]; then
    echo "| $name | FAILED | | | | | | | |"
    return
  fi
  printf '| %s | %s | %s | %s | %s | %s | %s | %.1fx | %.2f |\n' "$name" "$vcd_size" "$fst_size" \
    "$vcd_s" "$fst_s" "$vcd_mb" "$fst_mb" "$(echo "$vcd_size / $fst_size" | bc -l)" \
    "$(echo "$fst_s / $vcd_s" | bc -l)"
}

echo "gatesim-vcd, VCD against FST, ${threads:-the default} threads, the median of $runs runs:"
echo
echo "| workload | VCD bytes | FST bytes | VCD s | FST s | VCD MB | FST MB | VCD / FST size | FST / VCD time |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
"$build/bench/make_workload" dag dag100k 100000 0 1 >/dev/null
row dag100k dag100k
if command -v yosys >/dev/null 2>&1; then
  cp "$root/bench/shift.v" shift.v
  "$build/gatesim-import" --init 0 shift.v 2>/dev/null
  "$build/gatesim-stimulus" --clock clk:20 --random in --period 20 --seed 1 --until "$until" \
    --pulse power_on:0:5 --others none shift
  row "shift, until $((until / 10))" shift --until "$((until / 10))"
  row "shift, until $until" shift --until "$until"
else
  echo "| shift | skipped: yosys is not installed | | | | | | | |"
fi

echo
echo "What --saif adds to a run (the VCD to /dev/null), and the SAIF's size:"
echo
echo "| workload | without s | with --saif s | ratio |"
echo "|---|---:|---:|---:|"
measure none --no-save -o /dev/null dag100k
without=$seconds
measure none --no-save -o /dev/null --saif dag100k.saif dag100k
printf '| dag100k | %s | %s | %.3f |\n' "$without" "$seconds" "$(echo "$seconds / $without" | bc -l)"
if [ -f shift.txt ]; then
  measure none --no-save -o /dev/null --until "$until" shift
  without=$seconds
  measure none --no-save -o /dev/null --until "$until" --saif shift.saif shift
  printf '| shift, until %s | %s | %s | %.3f |\n' "$until" "$without" "$seconds" \
    "$(echo "$seconds / $without" | bc -l)"
fi
cp "$root/examples/ring_oscillator.txt" "$root/examples/ring_oscillator_v.txt" .
sizes=""
for length in 1000 1000000; do
  "$build/gatesim-vcd" --no-save -o /dev/null --until $length --saif ring.saif ring_oscillator
  sizes+=" until $length: $(stat -c %s ring.saif) bytes;"
done
echo
echo "SAIF of ring_oscillator:$sizes"
exit $failed
