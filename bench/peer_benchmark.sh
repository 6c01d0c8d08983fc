#!/usr/bin/env bash
# Times gatesim against Icarus Verilog, Verilator and GHDL on the same circuits and
# stimuli, in one run, and checks that they give the same named outputs at the
# end of every time unit (with -a, every wire).
#
#   bash bench/peer_benchmark.sh [-b BUILD] [-w WORK] [-r RUNS] [-a] [WORKLOAD...]
#
# Workloads: dag2k dag10k dag100k dag100k-zero dag300k dag1m dag3m dag10m mul16 mul64
# chain1m-zero chain1m c17 c432 c6288 (the default is all of them). BUILD is
# the build folder (default build), WORK a scratch folder (default a new
# temporary one), RUNS the number of timed runs of each program, whose median
# is reported (default 3). -a (or --all-wires) checks every wire of the
# circuit instead of the named outputs: slower, as both programs dump every
# wire for the check. Icarus is left out above ICARUS_MAX_GATES gates
# (default 1,000,000: its model takes some 4.7 KB a gate).
#
# GHDL (Debian's ghdl-llvm), where it is installed, compiles the case written
# as VHDL by bench/make_vhdl (std_logic signals, every gate a concurrent
# `transport ... after D ns` assignment, a nanosecond a time unit) into a
# program whose run to 61 ns is timed like vvp's, its build (analysis and
# elaboration: seconds and peak memory) reported apart; the same program
# writes the named outputs at the end of every time unit, which are checked
# against gatesim's report. It is left out above GHDL_MAX_GATES gates
# (default 30,000: its build grows faster than the circuit, 33 s and 0.7 GB
# for dag10k, 51 s and 1.2 GB for mul64, 17 minutes and 10 GB for dag100k).
#
# A run of ours (or of Icarus) that fails, a crash above all, marks its row
# FAILED with the step and its status instead of a time, and the script then
# exits 1; a workload whose outside material is missing (../shared/iscas85)
# is a skipped row.
#
# gatesim's time is the whole program: reading, simulating and printing its
# report, on one thread (GATESIM_THREADS=1), which the ratios compare, and
# again with big waves of events on THREADS threads (default 4). Icarus's time is vvp loading the compiled model and running it, the
# model dumping nothing; its compile (iverilog) is reported apart. Peak memory
# is the maximum resident size that /usr/bin/time reports.
#
# Icarus runs both Verilog models of gatesim-verilog up to 100,000 gates
# (--style inline, every gate an always block of one module, and --style
# instances, one instance of a one-gate module per gate), and the faster is
# the peer; the other's time has a column of its own. Above 100,000 gates only
# the instances model runs: Icarus 11 takes time quadratic in the always
# blocks of one module to compile it (about 6 minutes for 100,000).
#
# Verilator (5, with --timing for the gates' delays), where it is installed,
# builds the inline model into a program (--binary) whose run is timed like
# vvp's, its build (time and peak memory) reported apart. Its build memory
# grows faster than the circuit, so it is left out above VERILATOR_MAX_GATES
# gates (default 3,000), and a build that would take more than
# VERILATOR_MAX_MB of memory (default 4096) or VERILATOR_MAX_SECONDS (default
# 900) is stopped and the row marked "skipped: too big for Verilator". Its
# values are checked like Icarus's; where they differ, the column says how
# many and where the differences start (bench/peer_differences): Verilator
# has no x, and it may apply two changes of one wire due at the same time in
# another order. A difference is reported, not a failure; a build or run of
# Verilator that fails otherwise is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=""
runs=3
all_wires=0
threads=${THREADS:-4}
icarus_max_gates=${ICARUS_MAX_GATES:-1000000}
verilator_max_gates=${VERILATOR_MAX_GATES:-3000}
verilator_max_mb=${VERILATOR_MAX_MB:-4096}
verilator_max_seconds=${VERILATOR_MAX_SECONDS:-900}
ghdl_max_gates=${GHDL_MAX_GATES:-30000}
arguments=()
for argument in "$@"; do
  if [ "$argument" = --all-wires ]; then arguments+=(-a); else arguments+=("$argument"); fi
done
set -- "${arguments[@]+"${arguments[@]}"}"
while getopts "b:w:r:a" option; do
  case $option in
    b) build=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    a) all_wires=1 ;;
    *) sed -n '2,21p' "$0"; exit 2 ;;
  esac
done
# shellcheck source=SCRIPTDIR/../tests/support/script_lib.sh
. "$root/tests/support/script_lib.sh"
shift $((OPTIND - 1))
workloads=("$@")
[ ${#workloads[@]} -eq 0 ] && workloads=(dag2k dag10k dag100k dag100k-zero dag300k dag1m dag3m dag10m mul64
  chain1m-zero chain1m c17 c432 c6288)

script_need_programs "$build" gatesim gatesim-vcd gatesim-verilog bench/make_workload \
  bench/count_events bench/peer_differences bench/make_vhdl tests/vcd_compare
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
icarus=1
if ! command -v iverilog >/dev/null || ! command -v vvp >/dev/null; then
  icarus=0
  echo "note: Icarus Verilog (Debian package iverilog) is not installed; its columns are empty." >&2
fi
verilator=1
if ! command -v verilator >/dev/null; then
  verilator=0
  echo "note: Verilator (Debian package verilator) is not installed; its columns are skipped." >&2
fi
ghdl=1
if ! command -v ghdl >/dev/null; then
  ghdl=0
  echo "note: GHDL (Debian package ghdl-llvm) is not installed; its columns are skipped." >&2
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
# A run that fails sets failure to its status in words (and the row fails).
timed() {
  local name=$1
  shift
  : >"$name.times"
  local start end
  for _ in $(seq "$runs"); do
    # Seconds to the millisecond (time's own are hundredths, too coarse for
    # the small circuits), and the peak from time.
    start=$(date +%s.%N)
    script_run /usr/bin/time -f "%M" -o "$name.one" "$@" >/dev/null 2>"$name.err"
    end=$(date +%s.%N)
    if [ "$run_status" -ne 0 ]; then
      # GNU time reports a signal of the command as its own status 128 + N
      # and notes it in its output file.
      failure=$(script_failure_text "$name" "$run_status" "$name.err")
      return 1
    fi
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$name.one")" \
      >>"$name.times"
  done
  seconds=$(awk '{ print $1 }' "$name.times" | median)
  peak=$(awk '{ if ($2 > m) m = $2 } END { printf "%.0f", m / 1024 }' "$name.times")
}

# step NAME COMMAND...: runs one untimed step; a failure sets failure.
step() {
  local name=$1
  shift
  script_run "$@" >"$name.out" 2>"$name.err"
  if [ "$run_status" -ne 0 ]; then
    failure=$(script_failure_text "$name" "$run_status" "$name.err")
    return 1
  fi
}

iscas85=$root/../shared/iscas85
make_case() {
  local name=$1 base=$2
  case $name in
    dag2k) "$build/bench/make_workload" dag "$base" 2000 0 1 ;;
    dag10k) "$build/bench/make_workload" dag "$base" 10000 0 1 ;;
    dag100k) "$build/bench/make_workload" dag "$base" 100000 0 1 ;;
    dag100k-zero) "$build/bench/make_workload" dag "$base" 100000 0.75 1 ;;
    dag300k) "$build/bench/make_workload" dag "$base" 300000 0 1 ;;
    dag1m) "$build/bench/make_workload" dag "$base" 1000000 0 1 ;;
    dag3m) "$build/bench/make_workload" dag "$base" 3000000 0 1 ;;
    dag10m) "$build/bench/make_workload" dag "$base" 10000000 0 1 ;;
    mul16) "$build/bench/make_workload" multiplier "$base" 16 1 ;;
    mul64) "$build/bench/make_workload" multiplier "$base" 64 1 ;;
    chain1m) "$build/bench/make_workload" chain "$base" 1000000 1 ;;
    chain1m-zero) "$build/bench/make_workload" chain "$base" 1000000 0 ;;
    c17 | c432 | c6288)
      "$build/gatesim-import" --delay 0 --stimulus random --period 1 --seed 1 -o "$base" \
        "$iscas85/$name.bench"
      ;;
    *) echo "unknown workload $name" >&2; exit 2 ;;
  esac
}

checked=outputs
[ $all_wires = 1 ] && checked=wires
echo "| workload | gates | events | gatesim s | MB | gatesim s, $threads threads | MB | Verilog model | Icarus compile s | vvp s | MB | other model vvp s | ratio | $checked agree | Verilator build s | build MB | Verilator s | MB | Verilator ratio | Verilator $checked agree | GHDL build s | build MB | GHDL s | MB | GHDL ratio | GHDL outputs agree |"
echo "|---|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---|"
rows_failed=0
# One row: sets the fields below, or failure when a step fails.
measure() {
  gates="-" handled="-" gs_seconds="-" gs_peak="-" gst_seconds="-" gst_peak="-"
  compile="-" vvp_seconds="-" vvp_peak="-" other="-" ratio="-" agree="-" style="-"
  vl_build="-" vl_build_peak="-" vl_seconds="-" vl_peak="-" vl_ratio="-" vl_agree="-"
  gh_build="-" gh_build_peak="-" gh_seconds="-" gh_peak="-" gh_ratio="-" gh_agree="-"
  step count_events "$build/bench/count_events" case || return 1
  read -r _ gates _ handled _ <count_events.out
  timed gatesim env GATESIM_THREADS=1 "$build/gatesim" -fcase || return 1
  gs_seconds=$seconds
  gs_peak=$peak
  timed gatesim-threads env GATESIM_THREADS="$threads" "$build/gatesim" -fcase || return 1
  gst_seconds=$seconds
  gst_peak=$peak
  if [ $icarus = 1 ]; then measure_icarus || return 1; fi
  if [ $verilator = 1 ]; then
    measure_verilator || return 1
  else
    vl_agree="skipped: Verilator is not installed"
  fi
  if [ $ghdl = 1 ]; then
    measure_ghdl || return 1
  else
    gh_agree="skipped: GHDL is not installed"
  fi
  rm -f gatesim.vcd
}

# The GHDL columns: the build and run of the VHDL model, and the check of
# its named outputs against gatesim's report (the last trace lines, one an
# output, in the order of the monitor's columns).
measure_ghdl() {
  if [ "$gates" -gt "$ghdl_max_gates" ]; then
    gh_agree="skipped: above $ghdl_max_gates gates"
    return 0
  fi
  step make_vhdl "$build/bench/make_vhdl" case model.vhd --monitor || return 1
  rm -rf ghdl_work && mkdir ghdl_work
  step ghdl-build /usr/bin/time -f "%e %M" -o ghdl.build \
    sh -c 'ghdl -a --workdir=ghdl_work model.vhd && ghdl -e --workdir=ghdl_work -o model.run gatesim_case' ||
    return 1
  gh_build=$(awk '{ print $1 }' ghdl.build | tail -n 1)
  gh_build_peak=$(awk '{ printf "%.0f", $2 / 1024 }' ghdl.build | tail -n 1)
  timed ghdl ./model.run --stop-time=61ns || return 1
  gh_seconds=$seconds
  gh_peak=$peak
  gh_ratio=$(awk -v a="$gh_seconds" -v b="$gs_seconds" 'BEGIN { printf "%.1fx", (b > 0 ? a / b : 0) }')
  step ghdl-run ./model.run --stop-time=61ns || return 1
  step gatesim-report env GATESIM_THREADS=1 "$build/gatesim" -fcase || return 1
  gh_agree=$(awk '
    FNR == NR { if ($0 ~ /: /) { sub(/^ *[^ ]*: /, ""); line[++lines] = $0 } next }
    $1 ~ /^[0-9]+$/ { n = length($2); for (k = 1; k <= n; k++) column[k] = column[k] substr($2, k, 1) }
    END {
      differ = 0
      for (k = 1; k <= n; k++) {
        ours = line[lines - n + k]
        if (ours != substr(column[k], 1, length(ours))) differ++
      }
      if (differ) printf "NO: %d of %d outputs differ\n", differ, n
      else printf "yes (%d outputs)\n", n
    }' gatesim-report.out ghdl-run.out)
  case $gh_agree in NO:*) rows_failed=$((rows_failed + 1)) ;; esac
  rm -rf ghdl_work model.run
}

# gatesim's dump of every wire, for the checks.
gatesim_dump() {
  [ -f gatesim.vcd ] || step gatesim-vcd "$build/gatesim-vcd" --no-save -o gatesim.vcd case
}

# The Icarus columns.
measure_icarus() {
  if [ "$gates" -gt "$icarus_max_gates" ]; then
    style="not run (above $icarus_max_gates gates)"
    return 0
  fi
  # Both models where Icarus compiles them in reasonable time; the faster one
  # is the peer.
  local models=(instances) model
  [ "$gates" -le 100000 ] && models=(inline instances)
  for model in "${models[@]}"; do
    step gatesim-verilog "$build/gatesim-verilog" --dump none --style "$model" -o "$model.v" case ||
      return 1
    step iverilog /usr/bin/time -f "%e" -o "$model.compile" iverilog -o "$model.vvp" "$model.v" ||
      return 1
    timed "$model" vvp -n "$model.vvp" || return 1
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
  # The check: both programs' named outputs (or every wire) at the end of
  # every time unit.
  local dump=outputs require=()
  if [ $all_wires = 1 ]; then dump=all require=(--require-all); fi
  step gatesim-verilog "$build/gatesim-verilog" --dump $dump --style instances -o check.v case ||
    return 1
  step iverilog iverilog -o check.vvp check.v || return 1
  step vvp vvp -n check.vvp || return 1
  gatesim_dump || return 1
  local testbench scope icarus_dump
  testbench=$(sed -n 's/^module \(.*\);$/\1/p' check.v | tail -n 1)
  icarus_dump=$(script_dump_file_of check.v)
  # shellcheck disable=SC2016  # a sed program
  scope=$(sed -n 's/^\$scope module \(.*\) \$end$/\1/p' gatesim.vcd | head -n 1)
  script_run "$build/tests/vcd_compare" --until 60 "${require[@]+"${require[@]}"}" \
    --scope-a "$scope" --scope-b "$testbench.dut" gatesim.vcd "$icarus_dump" >compare.txt 2>&1
  if [ "$run_status" -eq 0 ]; then
    agree="yes ($(sed -n 's/ signals compared.*//p' compare.txt) $checked)"
  elif [ "$run_status" -eq 1 ]; then
    agree="NO: $(head -n 1 compare.txt)"
    rows_failed=$((rows_failed + 1))
  else
    failure=$(script_failure_text vcd_compare "$run_status" compare.txt)
    return 1
  fi
  rm -f "$icarus_dump" check.vvp
}

# verilator_build FOLDER FILE.v [OPTION...]: builds FILE.v's testbench into
# the program FOLDER/run within the limits on memory and time. Sets
# vl_build (seconds) and vl_build_peak (MB); returns 1 with too_big set
# when a limit stopped the build, or with failure set when it failed.
verilator_build() {
  local folder=$1 source=$2 testbench
  shift 2
  testbench=$(sed -n 's/^module \(.*\);$/\1/p' "$source" | tail -n 1)
  rm -rf "$folder"
  # ZERODLY: Verilator 5.006 refuses the testbench's #0 unless told to go on.
  # shellcheck disable=SC2016  # the limit's little program
  script_run bash -c 'ulimit -v "$1" && shift && exec "$@"' limit $((verilator_max_mb * 1024)) \
    timeout -k 10 "$verilator_max_seconds" /usr/bin/time -f "%e %M" -o "$folder.build" \
    verilator --binary --timing -Wno-ZERODLY -Wno-fatal -j 1 "$@" -Mdir "$folder" -o run \
    --top-module "$testbench" "$source" >"$folder.out" 2>"$folder.err"
  if [ "$run_status" -eq 124 ] || [ "$run_status" -eq 137 ]; then
    too_big="skipped: too big for Verilator (its build took more than $verilator_max_seconds s)"
    return 1
  fi
  if [ "$run_status" -ne 0 ] &&
    grep -q -i 'bad_alloc\|memory exhausted\|out of memory\|cannot allocate memory' \
      "$folder.out" "$folder.err"; then
    too_big="skipped: too big for Verilator (its build needed more than $verilator_max_mb MB)"
    return 1
  fi
  if [ "$run_status" -ne 0 ]; then
    failure=$(script_failure_text verilator "$run_status" "$folder.err")
    return 1
  fi
  vl_build=$(awk '{ print $1 }' "$folder.build" | tail -n 1)
  vl_build_peak=$(awk '{ printf "%.0f", $2 / 1024 }' "$folder.build" | tail -n 1)
}

# The Verilator columns: its build and run of the inline model, and the
# check of its values.
measure_verilator() {
  if [ "$gates" -gt "$verilator_max_gates" ]; then
    vl_agree="skipped: too big for Verilator (above $verilator_max_gates gates)"
    return 0
  fi
  local too_big=""
  step gatesim-verilog "$build/gatesim-verilog" --dump none --style inline -o timed.v case ||
    return 1
  if ! verilator_build timed_model timed.v; then
    [ -n "$too_big" ] || return 1
    vl_agree=$too_big
    return 0
  fi
  local build_seconds=$vl_build build_peak=$vl_build_peak
  timed verilator timed_model/run || return 1
  vl_seconds=$seconds
  vl_peak=$peak
  vl_ratio=$(awk -v a="$vl_seconds" -v b="$gs_seconds" 'BEGIN { printf "%.1fx", (b > 0 ? a / b : 0) }')
  rm -rf timed_model
  # The check, on a model built to dump its wires (Verilator dumps them all).
  step gatesim-verilog "$build/gatesim-verilog" --dump all --style inline -o traced.v case ||
    return 1
  if ! verilator_build traced_model traced.v --trace; then
    [ -n "$too_big" ] || return 1
    vl_agree=$too_big
    return 0
  fi
  vl_build=$build_seconds vl_build_peak=$build_peak
  step verilator-run traced_model/run || return 1
  gatesim_dump || return 1
  local testbench all=()
  testbench=$(sed -n 's/^module \(.*\);$/\1/p' traced.v | tail -n 1)
  [ $all_wires = 1 ] && all=(--all-wires)
  # shellcheck disable=SC2016  # a sed program
  script_run "$build/bench/peer_differences" --until 60 --name Verilator "${all[@]+"${all[@]}"}" \
    case gatesim.vcd "$(sed -n 's/^\$scope module \(.*\) \$end$/\1/p' gatesim.vcd | head -n 1)" \
    "$(script_dump_file_of traced.v)" "TOP.$testbench.dut" >differences.txt 2>&1
  if [ "$run_status" -gt 1 ]; then
    failure=$(script_failure_text peer_differences "$run_status" differences.txt)
    return 1
  fi
  vl_agree=$(head -n 1 differences.txt)
  rm -rf traced_model "$(script_dump_file_of traced.v)"
}

for name in "${workloads[@]}"; do
  dir=$work/$name
  mkdir -p "$dir"
  cd "$dir"
  case $name in
    c17 | c432 | c6288)
      if [ ! -f "$iscas85/$name.bench" ] || [ ! -x "$build/gatesim-import" ]; then
        echo "| $name | skipped: needs ../shared/iscas85 and gatesim-import | | | | | | | | | | | | | | | | | | | | | | | | |"
        continue
      fi
      ;;
  esac
  failure=""
  if ! step make_case make_case "$name" "$dir/case" || ! measure; then
    echo "| $name | FAILED: $failure | | | | | | | | | | | | | | | | | | | | | | | | |"
    rows_failed=$((rows_failed + 1))
    continue
  fi
  [ "$ratio" != "-" ] && ratio=${ratio}x
  echo "| $name | $gates | $handled | $gs_seconds | $gs_peak | $gst_seconds | $gst_peak | $style | $compile | $vvp_seconds | $vvp_peak | $other | $ratio | $agree | $vl_build | $vl_build_peak | $vl_seconds | $vl_peak | $vl_ratio | $vl_agree | $gh_build | $gh_build_peak | $gh_seconds | $gh_peak | $gh_ratio | $gh_agree |"
done
if [ $rows_failed -gt 0 ]; then
  echo "peer_benchmark: $rows_failed rows failed" >&2
  exit 1
fi
