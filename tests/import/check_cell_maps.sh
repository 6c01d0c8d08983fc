#!/usr/bin/env bash
# The cell map BASE.cells of real sequential designs, written by
# gatesim-import and read back: the Verilog counter of examples/ and the
# designs of sequential/ through Yosys, and the ISCAS-89 netlists of the
# shared folder (../shared/iscas89 next to the repository, or
# $GATESIM_SHARED/iscas89) up to MAX_BYTES (default 60000), read in place.
# For each: one cell line per flip-flop; a companion (gatesim-dot) reads the
# map without a word; gatesim's traces are the same with it and without it;
# and the map with one wire changed is refused with its line and the wire,
# and a note that the run goes on without it, once.
#   check_cell_maps.sh BUILD_DIR [MAX_BYTES]
# Exit status 0 when every design passes (a missing Yosys or shared folder
# skips its part, with a note), 1 when one does not, 2 for a usage error.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [MAX_BYTES]" >&2
  exit 2
fi
check=check_cell_maps
source "$(dirname "$0")/common.sh"
build_folder "$1"
max_bytes=${2:-60000}
root=$(cd "$(dirname "$0")/../.." && pwd)
need_programs gatesim gatesim-import gatesim-dot

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Checks the map of one design once imported: BASE FLIP_FLOPS.
check_map() {
  local base=$1 expected=$2 cells result=""
  cells=$(grep -c -v '^#' "$base.cells")
  [ "$cells" = "$expected" ] || result="$cells cell lines, expected $expected"
  if [ -z "$result" ]; then
    "$build/gatesim-dot" -o /dev/null "$base" 2>dot.err
    [ -s dot.err ] && result="gatesim-dot on the map: $(head -n 1 dot.err)"
  fi
  if [ -z "$result" ] && [ -f "${base}_v.txt" ]; then
    "$build/gatesim" -f"$base" >with.out 2>&1
    mv "$base.cells" kept.cells
    "$build/gatesim" -f"$base" >without.out 2>&1
    mv kept.cells "$base.cells"
    cmp -s with.out without.out || result="gatesim's traces change with the cell map"
  fi
  if [ -z "$result" ]; then
    # The first cell's D moved to a wire that the circuit does not have.
    local line wire
    line=$(grep -n -v '^#' "$base.cells" | head -n 1 | cut -d: -f1)
    wire=$(sed -n "${line}p" "$base.cells" | sed 's/.* d=\([0-9]*\) .*/\1/')
    cp "$base.cells" good.cells
    sed -i "${line}s/ d=$wire / d=$((wire + 1000000)) /" "$base.cells"
    "$build/gatesim-dot" -o /dev/null "$base" 2>dot.err
    mv good.cells "$base.cells"
    if ! grep -q "^$base.cells:$line: error: cell .*: wire $((wire + 1000000)) (d=) is not in the circuit" dot.err ||
       [ "$(grep -c 'note: running without cell information' dot.err)" != 1 ]; then
      result="a missing wire gives: $(cat dot.err)"
    fi
  fi
  if [ -z "$result" ]; then
    verdict 0 "$base" "$expected cells" "read back"
  else
    verdict 1 "$base" "$result" ""
  fi
}

parts=0
# The flip-flops of each design: a bit of a register each (the detector's
# `found` is always its last state bit, and Yosys keeps one of the two).
verilog_designs=(
  "$root/examples/counter.v 4"
  "$root/tests/import/sequential/accumulator.v 42"
  "$root/tests/import/sequential/counter.v 8"
  "$root/tests/import/sequential/detector.v 4"
  "$root/tests/import/sequential/lfsr.v 8"
  "$root/tests/import/sequential/shifter.v 6"
)
if command -v yosys >/dev/null 2>&1; then
  parts=$((parts + 1))
  for entry in "${verilog_designs[@]}"; do
    design=${entry% *}
    name=$(basename "$design" .v)
    mkdir -p "$work/v_$name" && cd "$work/v_$name" || exit 2
    if ! "$build/gatesim-import" --stimulus random --period 20 --seed 1 "$design" 2>import.err; then
      verdict 1 "$name" "$(cat import.err)" ""
      continue
    fi
    check_map "$name" "${entry##* }"
  done
else
  echo "$check: skipped: yosys is not installed (Verilog designs)"
fi

shared=${GATESIM_SHARED:-$root/../shared}
if ls "$shared"/iscas89/*.bench >/dev/null 2>&1; then
  parts=$((parts + 1))
  for bench in "$shared"/iscas89/*.bench; do
    [ "$(wc -c <"$bench")" -le "$max_bytes" ] || continue
    name=$(basename "$bench" .bench)
    mkdir -p "$work/b_$name" && cd "$work/b_$name" || exit 2
    script_run "$build/gatesim-import" --stimulus random --period 20 --seed 1 "$bench" 2>import.err
    if [ "$run_status" = 2 ] && grep -q ': error: ' import.err; then
      echo "$name: skipped: the netlist does not import ($(head -n 1 import.err))"
      continue
    elif [ "$run_status" != 0 ]; then
      verdict 1 "$name" "$(script_status_text "$run_status"): $(cat import.err)" ""
      continue
    fi
    check_map "$name" "$(grep -c -E '= *DFF *\(' "$bench")"
  done
else
  echo "$check: skipped: no ISCAS-89 netlists in $shared/iscas89"
fi
[ "$parts" = 0 ] && { echo "$check: skipped: neither yosys nor the ISCAS-89 netlists"; exit 0; }
finish
