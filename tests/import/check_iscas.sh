#!/usr/bin/env bash
# Imports every ISCAS-85 netlist of the shared folder (../shared/iscas85 next
# to the repository, read in place) with a random stimulus, simulates it with
# gatesim-vcd, exports it with gatesim-verilog, runs that in Icarus Verilog
# and compares the two waveform files for every wire at the end of every
# time unit 0 to 60: once with every gate delay 1, once with random delays
# from 0 to 3.
#   check_iscas.sh BUILD_DIR
# Exit status 0 when every netlist agrees (or when the netlists or Icarus
# are absent: a note says what was skipped), 1 when one does not, 2 for a
# usage error.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "check_iscas: no build folder $1" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
iscas=$root/../shared/iscas85
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$root/tests/support/script_lib.sh"
if ! ls "$iscas"/*.bench >/dev/null 2>&1; then
  script_skip "no ISCAS-85 netlists in $iscas"
fi
script_skip_unless iverilog vvp
script_need_programs "$build" gatesim gatesim-import gatesim-vcd gatesim-verilog tests/vcd_compare

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
agreed=()
failed=()
# Checks one netlist imported with the given delay options; VARIANT names
# the run in the messages.
check() {
  local bench=$1 variant=$2
  shift 2
  local name step gates style scope testbench result
  name=$(basename "$bench" .bench)
  mkdir -p "$work/$variant/$name"
  cd "$work/$variant/$name" || exit 2
  local status
  step=gatesim-import
  script_run "$build/gatesim-import" "$@" --stimulus random --period 5 --seed 1 "$bench" \
    2>import.err
  status=$run_status
  if [ "$status" -eq 0 ]; then
    step=gatesim-vcd
    gates=$(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' "$name.txt")
    style=inline
    [ "$gates" -gt 2000 ] && style=instances
    script_run "$build/gatesim-vcd" --until 60 -o gatesim.vcd "$name" >/dev/null 2>vcd.err
    status=$run_status
  fi
  if [ "$status" -eq 0 ]; then
    step=gatesim-verilog
    script_run "$build/gatesim-verilog" --until 60 --style "$style" --dump all "$name" \
      2>verilog.err
    status=$run_status
  fi
  if [ "$status" -eq 0 ]; then
    step=iverilog
    script_run iverilog -o x.vvp "$name.v" 2>icarus.err
    status=$run_status
  fi
  if [ "$status" -eq 0 ]; then
    step=vvp
    script_run vvp -n x.vvp >/dev/null 2>>icarus.err
    status=$run_status
  fi
  if [ "$status" -ne 0 ]; then
    echo "$name ($variant): FAILED at $step: $(script_status_text "$status")"
    cat ./*.err 2>/dev/null | head -n 5
    failed+=("$name/$variant")
    return
  fi
  mv "$(script_dump_file_of "$name.v")" icarus.vcd
  scope=$(awk '$1 == "$scope" { print $3; exit }' gatesim.vcd)
  testbench=$(awk '$1 == "module" && $2 ~ /_tb;$/ { sub(/;$/, "", $2); print $2; exit }' "$name.v")
  script_run "$build/tests/vcd_compare" --until 60 --require-all --scope-a "$scope" \
    --scope-b "$testbench.dut" gatesim.vcd icarus.vcd >compare.out
  status=$run_status
  result=$(<compare.out)
  if [ "$status" -eq 0 ]; then
    echo "$name ($variant): $gates gates ($style), $(echo "$result" | tail -n 1)"
    agreed+=("$name/$variant")
  else
    echo "$name ($variant): DIFFERS (vcd_compare: $(script_status_text "$status"))"
    echo "$result" | head -n 10
    failed+=("$name/$variant")
  fi
}
# Every gate delay 1, then random delays from 0 to 3, where zero-delay paths
# meet delayed ones.
for bench in "$iscas"/*.bench; do
  check "$bench" delay-1
  check "$bench" random-delays --random-delays 0 3 7
done
# The 16x16 multiplier with every delay 0 and a new vector at every time
# unit runs to the end in mode 0; in mode 1, where a gate compares its new
# output with the value its output wire holds, changes are scheduled again
# and again and its events multiply: the bound on work stops it, with a
# message that says so.
if [ -f "$iscas/c6288.bench" ]; then
  mkdir -p "$work/mode1" && cd "$work/mode1" || exit 2
  script_run "$build/gatesim-import" --delay 0 --stimulus random --period 1 --seed 1 \
    "$iscas/c6288.bench" 2>import.err
  import_status=$run_status
  script_run "$build/gatesim" -fc6288 >/dev/null 2>mode0.err
  mode0=$run_status
  script_run "$build/gatesim" -fc6288 -m1 >/dev/null 2>mode1.err
  mode1=$run_status
  if [ "$import_status" -ne 0 ]; then
    echo "c6288 (delay 0): FAILED: gatesim-import: $(script_status_text "$import_status")"
    failed+=("c6288/import")
  elif [ "$mode0" -ne 0 ]; then
    echo "c6288 (delay 0, mode 0): FAILED: $(script_status_text "$mode0"): $(tail -n 1 mode0.err)"
    failed+=("c6288/mode-0")
  elif [ "$mode1" -ne 1 ] ||
       ! grep -q "^Error:  runaway events at time .*in mode 1, through changes scheduled again" mode1.err; then
    echo "c6288 (delay 0, mode 1): not stopped as it should be: $(script_status_text "$mode1"):" \
         "$(tail -n 1 mode1.err)"
    failed+=("c6288/mode-1")
  else
    echo "c6288 (delay 0): mode 0 runs to the end; mode 1 is stopped: $(grep -o 'runaway events at time [0-9]*' mode1.err)"
    agreed+=("c6288/modes")
  fi
fi
echo "check_iscas: ${#agreed[@]} runs agree${agreed[*]:+: ${agreed[*]}}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "check_iscas: ${#failed[@]} failed: ${failed[*]}"
  exit 1
fi
exit 0
