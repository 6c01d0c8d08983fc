#!/usr/bin/env bash
# Measures every performance table of gatesim and writes them, with the
# machine they were measured on, into docs/performance.md:
#
#   bash bench/performance_report.sh [-b BUILD] [-o FILE] [-q]
#
# BUILD is a Release build folder with the benchmarks (default build); FILE
# the page to write (default docs/performance.md). -q (quick) takes the
# small workloads only (mul16, mul64, dag2k, dag10k, and dag100k for the
# threads; minutes instead of about an hour and a half, most of that Icarus
# compiling the 100,000-gate models and running the million-gate one).
# GHDL_MAX_GATES=100000 (for bench/peer_benchmark.sh) adds GHDL's rows of
# the 100,000-gate DAGs: 17 minutes and 10 GB each. The tables:
#   - the peer benchmark (bench/peer_benchmark.sh): gatesim against Icarus
#     Verilog, GHDL and Verilator, with the agreement of their outputs;
#   - gatesim's whole runs on 1, 2, 4 and 8 threads (GATESIM_THREADS),
#     alternated, the median of 5;
#   - instructions an event of the event loop (callgrind, counting inside
#     Simulator::run only) and of the whole run;
#   - which workloads settled evaluation takes, and why not the others;
#   - the library's Google Benchmark (reading, simulating, reporting);
#   - grading a class (bench/grade_class.sh).
# Times on a shared machine drift: compare the ratios of one run, and the
# instruction counts, which do not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
page=$root/docs/performance.md
quick=0
while getopts "b:o:q" option; do
  case $option in
    b) build=$(cd "$OPTARG" && pwd) ;;
    o) page=$OPTARG ;;
    q) quick=1 ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done
for program in gatesim bench/make_workload bench/count_events bench/gatesim_bench; do
  [ -x "$build/$program" ] || { echo "$0: $build/$program is missing (a Release build with the benchmarks)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $quick = 1 ]; then
  peers=(mul16 mul64 dag2k dag10k)
  threaded=(dag100k)
  counted=(mul16 mul64 dag10k)
else
  peers=(c17 c432 c6288 mul16 mul64 dag2k dag10k dag100k dag100k-zero dag1m chain1m chain1m-zero)
  threaded=(dag100k dag100k-zero dag1m)
  counted=(mul64 dag100k dag1m)
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The workloads, made as the peer benchmark makes them.
make() {
  local name=$1 base=$work/$1
  [ -f "$base.txt" ] && return 0
  case $name in
    dag2k) "$build/bench/make_workload" dag "$base" 2000 0 1 ;;
    dag10k) "$build/bench/make_workload" dag "$base" 10000 0 1 ;;
    dag100k) "$build/bench/make_workload" dag "$base" 100000 0 1 ;;
    dag100k-zero) "$build/bench/make_workload" dag "$base" 100000 0.75 1 ;;
    dag1m) "$build/bench/make_workload" dag "$base" 1000000 0 1 ;;
    mul16) "$build/bench/make_workload" multiplier "$base" 16 1 ;;
    mul64) "$build/bench/make_workload" multiplier "$base" 64 1 ;;
    chain1m) "$build/bench/make_workload" chain "$base" 1000000 1 ;;
    chain1m-zero) "$build/bench/make_workload" chain "$base" 1000000 0 ;;
  esac
}

{
  echo "# Performance"
  echo
  echo "Written by \`bash bench/performance_report.sh$([ $quick = 1 ] && echo " -q")\` on $(date -u +%Y-%m-%d)"
  echo "from $(git -C "$root" describe --always --dirty 2>/dev/null || echo "an unknown revision");"
  echo "every figure on this page comes from that one run. Do not edit it by hand."
  echo
  echo "## The machine"
  echo
  echo "- processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) processors for this process"
  echo "- caches: $(lscpu 2>/dev/null | sed -n 's/^L2 cache: *//p' | head -n 1) L2, $(lscpu 2>/dev/null | sed -n 's/^L3 cache: *//p' | head -n 1) L3"
  echo "- memory: $(free -g | awk '/^Mem:/ { print $2 }') GB; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- system: $(. /etc/os-release && echo "$PRETTY_NAME"), $(c++ --version | head -n 1)"
  echo "- peers: $(iverilog -V 2>/dev/null | head -n 1 || echo "Icarus Verilog not installed");" \
    "$(ghdl --version 2>/dev/null | head -n 1 || echo "GHDL not installed");" \
    "$(verilator --version 2>/dev/null || echo "Verilator not installed")"
  echo
  echo "The machine may be shared with other work: seconds drift from one"
  echo "quarter of an hour to the next, and both programs of a ratio drift"
  echo "together. Instruction counts (valgrind) do not drift."
  echo
  echo "## Against other simulators"
  echo
  echo "gatesim's whole run (reading, simulating, writing its report) on one"
  echo "thread, against each peer's run of the same circuit and stimulus; each"
  echo "check compares the named outputs at the end of every time unit. The"
  echo "workloads and the columns are described at the top of"
  echo "\`bench/peer_benchmark.sh\`; medians of 3 runs."
  echo
  bash "$root/bench/peer_benchmark.sh" -b "$build" -r 3 "${peers[@]}" 2>"$work/peer.err" ||
    echo "(the peer benchmark failed: $(tail -n 1 "$work/peer.err"))"
  echo
  echo "## Threads"
  echo
  echo "Whole runs, \`GATESIM_THREADS=N build/gatesim -fBASE\`, the thread counts"
  echo "alternated, the median of 5 (settled evaluation does not take these"
  echo "workloads; see below)."
  echo
  echo "| workload | 1 thread | 2 | 4 | 8 | 4 against 1 |"
  echo "|---|---:|---:|---:|---:|---:|"
  for name in "${threaded[@]}"; do
    make "$name"
    for round in 1 2 3 4 5; do
      for threads in 1 2 4 8; do
        start=$(date +%s.%N)
        (cd "$work" && GATESIM_THREADS=$threads "$build/gatesim" -f"$name" >/dev/null 2>&1)
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >>"$work/$name.$threads"
      done
      : "$round"
    done
    for threads in 1 2 4 8; do eval "t$threads=$(median <"$work/$name.$threads")"; done
    # shellcheck disable=SC2154  # set by the eval above
    echo "| $name | $t1 s | $t2 s | $t4 s | $t8 s | $(awk -v a="$t1" -v b="$t4" 'BEGIN { printf "%.2fx", a / b }') |"
  done
  echo
  echo "## Instructions an event"
  echo
  echo "\`valgrind --tool=callgrind\` on \`build/bench/count_events BASE\` (mode 0, no"
  echo "history kept), counting the event loop (inside \`Simulator::run\`) apart"
  echo "from the whole program, over the events handled."
  echo
  echo "| workload | events | loop instructions | an event | whole run instructions | an event |"
  echo "|---|---:|---:|---:|---:|---:|"
  for name in "${counted[@]}"; do
    make "$name"
    events=$(cd "$work" && "$build/bench/count_events" "$name" | awk 'NR == 1 { print $4 }')
    loop=$(cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      --toggle-collect='Simulator::run*' "$build/bench/count_events" "$name" 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    whole=$(cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$build/bench/count_events" "$name" 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    echo "| $name | $events | $loop | $(awk -v a="$loop" -v e="$events" 'BEGIN { printf "%.0f", a / e }') | $whole | $(awk -v a="$whole" -v e="$events" 'BEGIN { printf "%.0f", a / e }') |"
  done
  echo
  echo "## Settled evaluation"
  echo
  echo "Which workloads gatesim evaluates gate by gate with time as bits"
  echo "instead of event by event (see docs/design.md), from the last line of"
  echo "\`build/bench/count_events BASE\`, and the seconds that evaluation takes"
  echo "(alone, without reading)."
  echo
  echo "| workload | taken | why not | seconds |"
  echo "|---|---|---|---:|"
  for name in "${peers[@]}"; do
    make "$name"
    [ -f "$work/$name.txt" ] || continue
    read -r _ taken _ reason _ seconds < <(cd "$work" && "$build/bench/count_events" "$name" | tail -n 1)
    echo "| $name | $taken | $([ "$taken" = yes ] && echo "-" || echo "$reason") | $seconds |"
  done
  echo
  echo "## The library (Google Benchmark)"
  echo
  echo "\`build/bench/gatesim_bench\`: reading a circuit and its stimulus,"
  echo "simulating (every wire recorded) and writing the report, by circuit size;"
  echo "\`BM_SplitWords47MB\` is a bare pass that only splits the 47 MB description"
  echo "into words, for the reader's figure beside it."
  echo
  echo '```text'
  "$build/bench/gatesim_bench" --benchmark_filter='^BM_(Read|ReadStimulus|Simulate|Report)/[0-9]+$|^BM_SplitWords47MB$|^BM_ReadNetlist47MB' \
    2>/dev/null | grep '^BM_'
  echo '```'
  echo
  echo "## Grading a class"
  echo
  echo "\`bash bench/grade_class.sh -n 1000\`: 1,000 submissions of a 100-gate"
  echo "circuit checked against one table, with 1, 2, 4 and 8 jobs."
  echo
  echo '```text'
  bash "$root/bench/grade_class.sh" -b "$build" -n 1000 2>&1
  echo '```'
} >"$work/page.md"
mv "$work/page.md" "$page"
echo "$page"
