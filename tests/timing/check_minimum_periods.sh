#!/usr/bin/env bash
# The minimum clock period of gatesim-timing, proved by simulation: three
# designs of designs/ (an up/down counter, a state machine, a
# multiply-accumulate), imported through Yosys, each clocked at its minimum
# period P and at P + 1 and 2P, with the stimulus that gatesim-stimulus
# writes for them (a reset over two active edges, random inputs at the time
# after each edge that the timing allows). Icarus Verilog runs the RTL with
# the same stimulus; just before every rising edge, every output must agree.
# Below P, the periods P - 1 to P - 4 are run too, and the first at which
# the values go wrong is said: a report is safe, not tight, and the value
# check alone cannot tell a period that works by luck.
#   check_minimum_periods.sh BUILD_DIR
# Exit status 0 when every design agrees at every period from P up (or when
# Yosys or Icarus is absent: a note says what was skipped), 1 when one does
# not, 2 for a usage error.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
check=check_minimum_periods
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../import/common.sh"
# shellcheck source=../import/testbench.sh
source "$here/../import/testbench.sh"
build_folder "$1"
need_tools yosys iverilog vvp
need_programs gatesim-import gatesim-stimulus gatesim-check gatesim-timing

periods=40  # the clock periods of each run

# Each design: its reset (NAME:FROM::LEVEL for --pulse) and its random inputs.
designs_and_inputs=(
  "updown rst:0::1 en,up"
  "traffic rst_n:0::0 car"
  "mac clear:0::1 en,a,b"
)

# Runs design BASE at period PERIOD: gatesim against Icarus on the RTL.
# Prints gatesim-check's result; its status is gatesim-check's.
run_at() {
  local name=$1 reset=$2 inputs=$3 period=$4
  local until=$((period * periods)) first
  "$build/gatesim-stimulus" --clock "clk:$period" --pulse "$reset" --random "$inputs" --seed 5 \
    --until "$until" "$name" 2>stimulus.err || { cat stimulus.err; return 2; }
  # Just before each rising edge from the third, when the reset has passed.
  first=$((period / 2 + 2 * period - 1))
  make_testbench "$name" "$first" "$period" "$until"
  iverilog -o tb.vvp "$here/designs/$name.v" "${name}_tb.v" 2>icarus.err &&
    vvp -n tb.vvp >tb.out 2>>icarus.err || { head -n 5 icarus.err; return 2; }
  make_expected "$name"
  "$build/gatesim-check" --until "$until" "$name" "$name.expected" 2>&1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${designs_and_inputs[@]}"; do
  read -r name reset inputs <<<"$entry"
  mkdir "$work/$name" && cd "$work/$name" || exit 2
  if ! "$build/gatesim-import" "$here/designs/$name.v" 2>import.err; then
    echo "$name: FAILED: gatesim-import"
    head -n 5 import.err
    failed+=("$name")
    continue
  fi
  minimum=$("$build/gatesim-timing" --paths 0 "$name" | sed -n 's/^  minimum clock period: \([0-9]*\)$/\1/p')
  if [ -z "$minimum" ]; then
    echo "$name: FAILED: gatesim-timing states no minimum clock period"
    failed+=("$name")
    continue
  fi
  ok=true
  for period in "$minimum" $((minimum + 1)) $((2 * minimum)); do
    if ! result=$(run_at "$name" "$reset" "$inputs" "$period"); then
      echo "$name: DIFFERS at period $period (minimum clock period $minimum)"
      echo "$result" | head -n 10
      ok=false
    fi
  done
  # Below the minimum: where do the values first go wrong? (The checks of
  # setup and hold while simulating should report a violation at each such
  # period; this loop is the place to assert it.)
  wrong=none
  for period in $((minimum - 1)) $((minimum - 2)) $((minimum - 3)) $((minimum - 4)); do
    [ "$period" -ge 2 ] || break
    if ! run_at "$name" "$reset" "$inputs" "$period" >/dev/null; then
      wrong=$period
      break
    fi
  done
  if $ok; then
    echo "$name: minimum clock period $minimum: agrees with the RTL at $minimum, $((minimum + 1)) and $((2 * minimum)) ($samples samples each); the first period below it that goes wrong: $wrong"
    agreed+=("$name")
  else
    failed+=("$name")
  fi
done
finish
