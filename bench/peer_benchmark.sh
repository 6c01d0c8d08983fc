#!/usr/bin/env bash
# Times gatesim against Icarus Verilog on the same circuits and stimuli, in
# one run, and checks that both give the same named outputs at the end of
# every time unit.
#
#   bash bench/peer_benchmark.sh [-b BUILD] [-w WORK] [-r RUNS] [WORKLOAD...]
#
# Workloads: dag100k dag100k-zero mul64 chain1m-zero chain1m dag1m c6288
# (the default is all of them). BUILD is the build folder (default build),
# WORK a scratch folder (default a new temporary one), RUNS the number of
# timed runs of each program, whose median is reported (default 3).
#
# gatesim's time is the whole program: reading, simulating and printing its
# report. Icarus's time is vvp loading the compiled model and running it, the
# model dumping nothing; its compile (iverilog) is reported apart. Peak memory
# is the maximum resident size that /usr/bin/time reports.
#
# The timed Verilog model writes every gate as an always block of one module
# (gatesim-verilog --style inline), the form Icarus runs fastest, for the
# circuits of up to 100,000 gates. Icarus 11 takes time quadratic in the
# always blocks of one module to compile it (about 6 minutes for 100,000), so
# the million-gate circuits use one instance of a one-gate module per gate
# (--style instances), which compiles in linear time but runs slower (1.7
# times at 100,000 gates); the table says which model each row used.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=""
runs=3
while getopts "b:w:r:" option; do
  case $option in
    b) build=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
workloads=("$@")
[ ${#workloads[@]} -eq 0 ] && workloads=(dag100k dag100k-zero mul64 chain1m-zero chain1m dag1m c6288)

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
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$name.one" "$@" >/dev/null 2>"$name.err" || true
    tail -n 1 "$name.one" >>"$name.times"
  done
  seconds=$(awk '{ print $1 }' "$name.times" | median)
  peak=$(awk '{ if ($2 > m) m = $2 } END { printf "%.0f", m / 1024 }' "$name.times")
}

make_case() {
  local name=$1 base=$2
  case $name in
    dag100k) "$build/bench/make_workload" dag "$base" 100000 0 1 ;;
    dag100k-zero) "$build/bench/make_workload" dag "$base" 100000 0.75 1 ;;
    dag1m) "$build/bench/make_workload" dag "$base" 1000000 0 1 ;;
    mul64) "$build/bench/make_workload" multiplier "$base" 64 1 ;;
    chain1m) "$build/bench/make_workload" chain "$base" 1000000 1 ;;
    chain1m-zero) "$build/bench/make_workload" chain "$base" 1000000 0 ;;
    c6288)
      local netlist=$root/../shared/iscas85/c6288.bench
      [ -f "$netlist" ] && [ -x "$build/gatesim-import" ] || return 1
      "$build/gatesim-import" --delay 0 --stimulus random --period 1 --seed 1 -o "$base" "$netlist" 2>/dev/null
      ;;
    *) echo "unknown workload $name" >&2; exit 2 ;;
  esac
}

echo "| workload | gates | events | gatesim s | MB | Verilog model | Icarus compile s | vvp s | MB | ratio | outputs agree |"
echo "|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---|"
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
  compile="-" vvp_seconds="-" vvp_peak="-" ratio="-" agree="-" style="-"
  if [ $icarus = 1 ]; then
    style=inline
    [ "$gates" -gt 100000 ] && style=instances
    "$build/gatesim-verilog" --dump none --style $style -o model.v case
    /usr/bin/time -f "%e" -o compile.time iverilog -o model.vvp model.v
    compile=$(tail -n 1 compile.time)
    timed vvp vvp -n model.vvp
    vvp_seconds=$seconds
    vvp_peak=$peak
    ratio=$(awk -v a="$vvp_seconds" -v b="$gs_seconds" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    # The check: both programs' named outputs at the end of every time unit.
    "$build/gatesim-verilog" --dump outputs --style instances --vcd case.vcd -o check.v case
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
    rm -f case.vcd gatesim.vcd model.vvp check.vvp
  fi
  echo "| $name | $gates | $handled | $gs_seconds | $gs_peak | $style | $compile | $vvp_seconds | $vvp_peak | ${ratio}x | $agree |"
done
