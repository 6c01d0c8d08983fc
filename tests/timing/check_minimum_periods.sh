#!/usr/bin/env bash
# The minimum clock period of gatesim-timing, proved by simulation: three
# designs of designs/ (an up/down counter, a state machine, a
# multiply-accumulate), imported through Yosys, each clocked at its minimum
# period P and at P + 1 and 2P, with the stimulus that gatesim-stimulus
# writes for them (a reset over two active edges, random inputs at the time
# after each edge that the timing allows, the first edge once the inputs set
# at 0 have arrived). Icarus Verilog runs the RTL with the same stimulus;
# just before every rising edge, every output must agree, and the timing
# checks of gatesim-check must report no violation. Below P, the periods
# P - 1 to P - 4 are run too: at each where the values go wrong, a
# violation must be reported (a report is safe, not tight: a period below
# it can still give right values, by luck of the paths taken).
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
  local until=$((period * periods)) edge=$((period / 2)) first
  while [ "$edge" -lt "$settled" ]; do edge=$((edge + period)); done
  "$build/gatesim-stimulus" --clock "clk:$period:$edge" --pulse "$reset" --random "$inputs" --seed 5 \
    --until "$until" "$name" 2>stimulus.err || { cat stimulus.err; return 2; }
  # Just before each rising edge from the third, when the reset has passed.
  first=$((edge + 2 * period - 1))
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
  settled=$("$build/gatesim-timing" --paths 0 --format json "$name" |
            sed -n 's/.*"inputs_settled_by":\([0-9]*\).*/\1/p')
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
    elif echo "$result" | grep -q 'timing violation'; then
      echo "$name: a timing violation at period $period (minimum clock period $minimum)"
      echo "$result" | grep 'timing violation' | head -n 5
      ok=false
    fi
  done
  # Below the minimum: each period whose values go wrong has a violation.
  wrong=()
  for period in $((minimum - 1)) $((minimum - 2)) $((minimum - 3)) $((minimum - 4)); do
    [ "$period" -ge 2 ] || break
    if ! result=$(run_at "$name" "$reset" "$inputs" "$period"); then
      wrong+=("$period")
      if ! echo "$result" | grep -q 'timing violation'; then
        echo "$name: wrong values at period $period and no timing violation"
        ok=false
      fi
    fi
  done
  if $ok; then
    echo "$name: minimum clock period $minimum: agrees with the RTL at $minimum, $((minimum + 1)) and $((2 * minimum)) without a violation; wrong, with violations, at ${wrong[*]:-none of the 4 below}"
    agreed+=("$name")
  else
    failed+=("$name")
  fi
done
finish
