#!/usr/bin/env bash
# Times gatesim against Icarus Verilog on the same circuits and stimuli, in
# one run, and checks that both give the same named outputs at the end of
# every time unit.
#
#   bash bench/peer_benchmark.sh [-b BUILD] [-w WORK] [-r RUNS] [WORKLOAD...]
#
# Workloads: dag10k dag100k dag100k-zero dag300k dag1m dag3m dag10m mul64
# chain1m-zero chain1m c17 c432 c6288 (the default is all of them). BUILD is
# the build folder (default build), WORK a scratch folder (default a new
# temporary one), RUNS the number of timed runs of each program, whose median
# is reported (default 3).
#
# gatesim's time is the whole program: reading, simulating and printing its
# report. Icarus's time is vvp loading the compiled model and running it, the
# model dumping nothing; its compile (iverilog) is reported apart. Peak memory
# is the maximum resident size that /usr/bin/time reports.
#
# Icarus is timed on both Verilog models that gatesim-verilog writes: every
# gate an always block of one module (--style inline) and every gate an
# instance of a one-gate module (--style instances); the faster one is the
# peer, and the table names it and gives the other's time. Icarus 11 takes
# time quadratic in the always blocks of one module to compile it (about 6
# minutes for 100,000), so above 100,000 gates only the instances are timed.
# Above ICARUS_MAX_GATES gates (default 1,000,000) Icarus is not run at all:
# its model takes some 4.7 KB a gate when it runs (4.7 GB at a million gates).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=""
runs=3
icarus_max_gates=${ICARUS_MAX_GATES:-1000000}
while getopts "b:w:r:" option; do
  case $option in
    b) build=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
workloads=("$@")
[ ${#workloads[@]} -eq 0 ] && workloads=(dag10k dag100k dag100k-zero dag300k dag1m dag3m dag10m mul64
  chain1m-zero chain1m c17 c432 c6288)

for tool in gatesim gatesim-vcd gatesim-verilog bench/make_workload bench/count_events tests/vcd_compare; do
  [ -x "$build/$tool" ] || { echo "missing $build/$tool: build the project first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
icarus=1
if ! command -v iverilog >/dev/null || ! command -v vvp >/dev/null; then
  icarus=0
  echo "note: Icarus Verilog (Debian package iverilog) is not installed; gatesim runs alone." >&2
fi
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# timed NAME COMMAND...: runs the command $runs times in the case folder with
# its output thrown away, and sets seconds (median) and peak (MB, largest).
timed() {
  local name=$1
  shift
  : >"$name.times"
  local start end
  for _ in $(seq "$runs"); do
    # Seconds to the millisecond (time's own are hundredths, too coarse for
    # the small circuits), and the peak from time.
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$name.one" "$@" >/dev/null 2>"$name.err" || true
    end=$(date +%s.%N)
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$name.one")" \
      >>"$name.times"
  done
  seconds=$(awk '{ print $1 }' "$name.times" | median)
  peak=$(awk '{ if ($2 > m) m = $2 } END { printf "%.0f", m / 1024 }' "$name.times")
}

make_case() {
  local name=$1 base=$2
  case $name in
    dag10k) "$build/bench/make_workload" dag "$base" 10000 0 1 ;;
    dag100k) "$build/bench/make_workload" dag "$base" 100000 0 1 ;;
    dag100k-zero) "$build/bench/make_workload" dag "$base" 100000 0.75 1 ;;
    dag300k) "$build/bench/make_workload" dag "$base" 300000 0 1 ;;
    dag1m) "$build/bench/make_workload" dag "$base" 1000000 0 1 ;;
    dag3m) "$build/bench/make_workload" dag "$base" 3000000 0 1 ;;
    dag10m) "$build/bench/make_workload" dag "$base" 10000000 0 1 ;;
    mul64) "$build/bench/make_workload" multiplier "$base" 64 1 ;;
    chain1m) "$build/bench/make_workload" chain "$base" 1000000 1 ;;
    chain1m-zero) "$build/bench/make_workload" chain "$base" 1000000 0 ;;
    c17 | c432 | c6288)
      local netlist=$root/../shared/iscas85/$name.bench
      [ -f "$netlist" ] && [ -x "$build/gatesim-import" ] || return 1
      "$build/gatesim-import" --delay 0 --stimulus random --period 1 --seed 1 -o "$base" "$netlist" 2>/dev/null
      ;;
    *) echo "unknown workload $name" >&2; exit 2 ;;
  esac
}

echo "| workload | gates | events | gatesim s | MB | Verilog model | Icarus compile s | vvp s | MB | other model vvp s | ratio | outputs agree |"
echo "|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---|"
for name in "${workloads[@]}"; do
  dir=$work/$name
  mkdir -p "$dir"
  cd "$dir"
  if ! make_case "$name" "$dir/case"; then
    echo "| $name | skipped: needs ../shared/iscas85 and gatesim-import | | | | | | | | | |"
    continue
  fi
  read -r _ gates _ handled _ <<<"$("$build/bench/count_events" case || true)"
  timed gatesim "$build/gatesim" -fcase
  gs_seconds=$seconds
  gs_peak=$peak
  compile="-" vvp_seconds="-" vvp_peak="-" other="-" ratio="-" agree="-" style="-"
  if [ $icarus = 1 ] && [ "$gates" -gt "$icarus_max_gates" ]; then
    style="not run (above $icarus_max_gates gates)"
  elif [ $icarus = 1 ]; then
    # Both models where Icarus compiles them in reasonable time; the faster
    # one is the peer.
    models=(instances)
    [ "$gates" -le 100000 ] && models=(inline instances)
    for model in "${models[@]}"; do
      "$build/gatesim-verilog" --dump none --style "$model" -o "$model.v" case
      /usr/bin/time -f "%e" -o "$model.compile" iverilog -o "$model.vvp" "$model.v"
      timed "$model" vvp -n "$model.vvp"
      rm -f "$model.vvp"
      if [ "$style" = "-" ] || awk -v a="$seconds" -v b="$vvp_seconds" 'BEGIN { exit !(a < b) }'; then
        [ "$style" != "-" ] && other=$vvp_seconds
        style=$model
        compile=$(tail -n 1 "$model.compile")
        vvp_seconds=$seconds
        vvp_peak=$peak
      else
        other=$seconds
      fi
    done
    ratio=$(awk -v a="$vvp_seconds" -v b="$gs_seconds" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    # The check: both programs' named outputs at the end of every time unit.
    "$build/gatesim-verilog" --dump outputs --style instances -o check.v case
    iverilog -o check.vvp check.v
    vvp -n check.vvp >/dev/null
    "$build/gatesim-vcd" -o gatesim.vcd case
    testbench=$(sed -n 's/^module \(.*\);$/\1/p' check.v | tail -n 1)
    scope=$(sed -n 's/^\$scope module \(.*\) \$end$/\1/p' gatesim.vcd | head -n 1)
    if "$build/tests/vcd_compare" --until 60 --scope-a "$scope" --scope-b "$testbench.dut" \
        gatesim.vcd case.vcd >compare.txt; then
      agree="yes ($(sed -n 's/ signals compared.*//p' compare.txt) outputs)"
    else
      agree="NO: $(head -n 1 compare.txt)"
    fi
    rm -f case.vcd gatesim.vcd check.vvp
  fi
  [ "$ratio" != "-" ] && ratio=${ratio}x
  echo "| $name | $gates | $handled | $gs_seconds | $gs_peak | $style | $compile | $vvp_seconds | $vvp_peak | $other | $ratio | $agree |"
done
