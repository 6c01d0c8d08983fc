#!/usr/bin/env bash
# Checks the bounds on the circuit drawing, which no golden case can show:
#   - a 25 KB file whose one wire 1,000 gates drive and 1,000 gates read
#     (a million edges): gatesim-html says it is too big to draw and
#     gatesim-dot writes nothing, status 1, both under ulimit -v 400 MB,
#     as the edges are counted before any is built;
#   - 7,990 outputs on undriven wires: too many nodes, said at once;
#   - 250 NAND gates wired at random, loops and all (whose layout took
#     Graphviz two minutes): with --schematic-time 2 the page comes out
#     within the bound, with a drawing or the message of the time-out.
#   check_schematic_bounds.sh BUILD_DIR [sanitized]
# "sanitized": AddressSanitizer cannot start under ulimit -v, so the memory
# limit is left out there. Exit status 0 when every case holds, 1 when one
# does not (each named), 2 for a usage error.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [sanitized]" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "check_schematic_bounds: no build folder $1" >&2; exit 2; }
sanitized=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"
script_need_programs "$build" gatesim-html gatesim-dot

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

awk 'BEGIN { print "INPUT a 1"; print "OUTPUT y 3"
             for (i = 0; i < 1000; i++) print "AND 1 1 1 5"
             for (i = 0; i < 1000; i++) print "OR 1 5 5 3" }' >many.txt
awk 'BEGIN { for (i = 1; i <= 7990; i++) print "OUTPUT o" i, i }' >undriven.txt
# A Park-Miller generator, exact in the doubles of any awk, so that every
# awk draws the same gates.
awk 'BEGIN { x = 7; for (i = 0; i < 8; i++) print "INPUT i" i, i + 1
             for (k = 0; k < 8; k++) print "OUTPUT o" k, 258 - k
             for (g = 0; g < 250; g++) {
               x = (x * 16807) % 2147483647; a = 1 + x % 258
               x = (x * 16807) % 2147483647; b = 1 + x % 258
               print "NAND 1", a, b, g + 9 } }' >random.txt
for base in many undriven random; do printf 'S x\nINPUT a 0 1\n' >"${base}_v.txt"; done

failed=()
fail() {
  echo "$1: FAILED: $2"
  failed+=("$1")
}
limited() {  # COMMAND...: runs it under the memory limit, where there is one
  if [ "$sanitized" = sanitized ]; then
    timeout 60 "$@"
  else
    timeout 60 bash -c 'ulimit -v 400000 && exec "$@"' limited "$@"
  fi
}

# page_says NAME BASE TEXT: gatesim-html ran on BASE, under the memory
# limit, with status 0, and its schematic member starts with TEXT.
page_says() {
  limited "$build/gatesim-html" --json -o "$2.json" "$2" 2>run.err
  local status=$?
  if [ $status -ne 0 ] || ! grep -qF "\"schematic\":{\"none\":\"$3" "$2.json"; then
    fail "$1" "status $status: $(head -c 300 "$2.json" run.err 2>/dev/null)"
  else
    echo "$1: ok"
  fi
}

page_says "gatesim-html, a million edges" many \
  "The circuit has 1002000 connections, too many to draw (at most 8000)"
limited "$build/gatesim-dot" -o many.dot many 2>run.err
status=$?
if [ $status -ne 1 ] || [ -e many.dot ] ||
   ! grep -qxF "gatesim-dot: the graph of many.txt has 1002000 edges, more than the 1000000 that --max-edges allows: nothing is written" run.err; then
  fail "gatesim-dot, a million edges" "status $status: $(head -c 300 run.err)"
else
  echo "gatesim-dot, a million edges: ok"
fi

page_says "gatesim-html, 7,990 undriven outputs" undriven \
  "The circuit has 15980 inputs, gates, outputs and undriven wires, too many to draw (at most 4000)"

# The bound is 2 s; the timeout leaves room for a loaded machine and the
# sanitizers, and is far below what the layout takes unbounded.
timeout 30 "$build/gatesim-html" --json --schematic-time 2 -o random.json random 2>run.err
status=$?
if [ $status -ne 0 ] || ! grep -qE '"schematic":\{("width"|"none":"Graphviz took more than 2 s)' random.json; then
  fail "gatesim-html --schematic-time 2, 250 random NAND gates" "status $status: $(head -c 300 run.err)"
else
  echo "gatesim-html --schematic-time 2, 250 random NAND gates: ok ($(grep -oE '"note":"[^"]*"|"none":"[^"]*"' random.json || echo routed))"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "check_schematic_bounds: ${#failed[@]} failed"
  exit 1
fi
echo "check_schematic_bounds: every case holds"
