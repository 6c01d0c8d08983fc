#!/usr/bin/env bash
# Synthesises each small design of designs/ with Yosys into BLIF of simple
# gates, imports it with gatesim-import and checks with gatesim-check that
# gatesim computes what Icarus Verilog computes from the original design.
#   check_yosys.sh BUILD_DIR
# Each design NAME.v has a testbench NAME_tb.v that applies vectors and
# prints "in TIME PORT BITS" when it applies an input and "out TIME PORT
# BITS" for an output, one time unit before the next vector (bits from the
# highest down). Those lines become the stimulus NAME_v.txt (the BLIF
# constants added as gatesim-import sets them) and the table of expected
# values, one row per "out" time, when the gates have settled.
# Exit status 0 when every design agrees (or when Yosys or Icarus is absent:
# a note says what was skipped), 1 when one does not or a program of ours
# fails, 2 for a usage error or a program of ours that is not built.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "check_yosys: no build folder $1" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
designs=$here/designs
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"
script_skip_unless yosys iverilog vvp
script_need_programs "$build" gatesim-import gatesim-check
script_run "$build/gatesim-check" --version >/dev/null 2>&1
status=$run_status
if [ "$status" -ne 0 ]; then
  echo "check_yosys: FAILED: gatesim-check --version: $(script_status_text "$status")"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
agreed=()
failed=()
for design in "$designs"/*_tb.v; do
  name=$(basename "$design" _tb.v)
  mkdir "$work/$name"
  cd "$work/$name" || exit 2
  if ! yosys -q -l yosys.log -p "read_verilog $designs/$name.v; synth -top $name; \
         abc -g AND,NAND,OR,NOR,XOR,XNOR; write_blif $name.blif" >/dev/null 2>&1; then
    echo "$name: FAILED: yosys (see its log below)"
    tail -n 5 yosys.log
    failed+=("$name")
    continue
  fi
  if ! iverilog -o tb.vvp "$designs/$name.v" "$design" 2>icarus.err || ! vvp -n tb.vvp >tb.out; then
    echo "$name: FAILED: Icarus Verilog"
    head -n 5 icarus.err
    failed+=("$name")
    continue
  fi
  # The stimulus of the import holds the constants; its random vectors are
  # replaced by the testbench's.
  script_run "$build/gatesim-import" --stimulus random --period 1 --seed 1 --until 0 \
    "$name.blif" 2>import.err
  status=$run_status
  if [ "$status" -ne 0 ]; then
    echo "$name: FAILED: gatesim-import: $(script_status_text "$status")"
    head -n 5 import.err
    failed+=("$name")
    continue
  fi
  awk -v name="$name" -v stimulus="${name}_v.txt" -v expected="$name.expected" '
    # Bit i (from the highest) of a port of the given width, as Yosys names it.
    function bit(port, width, i) { return width == 1 ? port : port "[" (width - i) "]" }
    FNR == NR {
      if ($1 == "INPUT") constant[FNR] = $0
      next
    }
    $1 == "in" {
      for (i = 1; i <= length($4); ++i) {
        signal = bit($3, length($4), i)
        input[signal] = 1
        vectors = vectors "INPUT " signal " " $2 " " substr($4, i, 1) "\n"
      }
    }
    $1 == "out" {
      if (!($2 in row)) { times[++rows] = $2; row[$2] = "" }
      for (i = 1; i <= length($4); ++i) {
        signal = bit($3, length($4), i)
        if (!(signal in column)) { column[signal] = ++columns; header = header " " signal }
        row[$2] = row[$2] " " substr($4, i, 1)
      }
    }
    END {
      print "STIMULUS " name > stimulus
      for (n in constant) {
        split(constant[n], field, " ")
        if (!(field[2] in input)) print constant[n] > stimulus
      }
      printf "%s", vectors > stimulus
      print "# values that Icarus Verilog computed from " name ".v" > expected
      print "time" header > expected
      for (r = 1; r <= rows; ++r) print times[r] row[times[r]] > expected
      print times[rows] > "until"
    }' "${name}_v.txt" tb.out
  script_run "$build/gatesim-check" --until "$(cat until)" "$name" "$name.expected" \
    >check.out 2>&1
  status=$run_status
  result=$(<check.out)
  if [ "$status" -eq 0 ]; then
    echo "$name: $(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' "$name.txt") gates, $(echo "$result" | tail -n 1)"
    agreed+=("$name")
  else
    echo "$name: DIFFERS (gatesim-check: $(script_status_text "$status"))"
    echo "$result" | head -n 10
    failed+=("$name")
  fi
done
echo "check_yosys: ${#agreed[@]} agree${agreed[*]:+: ${agreed[*]}}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "check_yosys: ${#failed[@]} failed: ${failed[*]}"
  exit 1
fi
exit 0
