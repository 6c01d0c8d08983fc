#!/usr/bin/env bash
# What the timing checks cost gatesim-vcd: the register of
# sequential_benchmark.sh (10,000 flip-flops that shift at every rising edge,
# Verilog through Yosys, every flip-flop starting at 0), clocked with a period
# of 20 for 10,000 periods, written to /dev/null by gatesim-vcd with its cell
# map (every flip-flop checked at every edge) and with --no-timing-checks, in
# turn, RUNS times each (default 3), on one thread; the best time of each
# and their ratio.
# A benchmark to run by hand; it needs Yosys.
#   timing_check_benchmark.sh BUILD_DIR [RUNS]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >shift.v <<'VERILOG'
module shift(input clk, input in, output out);
  reg [9999:0] s;
  always @(posedge clk) s <= {s[9998:0], s[9999] ^ s[5000] ^ in};
  assign out = s[9999];
endmodule
VERILOG
"$build/gatesim-import" --init 0 shift.v 2>/dev/null
"$build/gatesim-stimulus" --clock clk:20 --random in --period 20 --seed 1 --until 200000 \
  --pulse power_on:0:5 --others none shift
# The seconds of one run of gatesim-vcd with the options given.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$build/gatesim-vcd" --until 200000 --threads 1 --no-save -o /dev/null "$@" shift 2>"$work/err"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
best_checked=1000000000
best_plain=1000000000
for ((k = 0; k < runs; ++k)); do
  plain=$(seconds --no-timing-checks)
  checked=$(seconds)
  best_plain=$(echo "if ($plain < $best_plain) $plain else $best_plain" | bc -l)
  best_checked=$(echo "if ($checked < $best_checked) $checked else $best_checked" | bc -l)
done
echo "timing violations reported: $(grep -c 'timing violation' "$work/err" || true)"
printf 'gatesim-vcd, 10000 flip-flops, 10000 periods: %.2f s checked, %.2f s not (--no-timing-checks): %.3f times\n' \
  "$best_checked" "$best_plain" "$(echo "$best_checked / $best_plain" | bc -l)"
