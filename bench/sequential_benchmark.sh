#!/usr/bin/env bash
# The event rate of a sequential design against the combinational DAG's: a
# 10,000-bit register that shifts at every rising clock edge, its new bit the
# XOR of its last bit, its middle bit and an input (Verilog through Yosys),
# every flip-flop starting at 0, clocked with a period of 20 for 10,000
# periods (--until 200000), the input random every period; then dag100k of
# bench/make_workload over its usual 60 time units. For each: the events
# that count_events handles and the simulation's seconds, as events per
# second; and for the register the whole run of gatesim-vcd --until
# (reading, simulating and writing the dump, to /dev/null: it would take
# some 3 GB: 3,084,639,804 bytes). A benchmark to run by hand; it needs
# Yosys.
#   sequential_benchmark.sh BUILD_DIR
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# "EVENTS events in SECONDS s: RATE million events/s" from count_events.
rate() {
  local line handled seconds
  line=$("$build/bench/count_events" "$@")
  handled=$(echo "$line" | awk '{ for (i = 1; i < NF; ++i) if ($i == "handled") print $(i + 1) }')
  seconds=$(echo "$line" | awk '{ for (i = 1; i < NF; ++i) if ($i == "seconds") print $(i + 1) }')
  printf '%s events in %.2f s: %.1f million events/s\n' "$handled" "$seconds" \
    "$(echo "$handled / $seconds / 1000000" | bc -l)"
}

cp "$here/shift.v" shift.v
"$build/gatesim-import" --init 0 shift.v 2>/dev/null
"$build/gatesim-stimulus" --clock clk:20 --random in --period 20 --seed 1 --until 200000 \
  --pulse power_on:0:5 --others none shift
echo "shift: 10000 flip-flops, $(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' shift.txt) gates," \
     "10000 clock periods: $(rate shift 200000)"
start=$(date +%s.%N)
"$build/gatesim-vcd" --until 200000 -o /dev/null shift
end=$(date +%s.%N)
printf 'shift: gatesim-vcd --until 200000 -o /dev/null: %.2f s\n' "$(echo "$end - $start" | bc -l)"
"$build/bench/make_workload" dag dag100k 100000 0 1
echo "dag100k: 100000 gates, 60 time units: $(rate dag100k)"
