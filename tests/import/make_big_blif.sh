#!/usr/bin/env bash
# Writes a combinational BLIF netlist of about MEGABYTES megabytes to standard
# output, in the form Yosys writes after "abc -g AND,NAND,OR,NOR,XOR,XNOR":
# 1000 inputs, covers of the six gates, inverters, buffers and 3-input
# multiplexers on signals named as ABC names them, each fed from the 5000
# signals before it, and 1000 outputs driven by buffers at the end. With
# LATCHES, a flip-flop follows every tenth cover until there are LATCHES of
# them: ".latch D Q re clk INIT" as Yosys writes it, on an added input clk,
# INIT 0 to 3 in turn, its D picked as a cover's inputs are. The same
# arguments give the same bytes (its own seeded generator, not awk's).
#   make_big_blif.sh MEGABYTES [SEED [LATCHES]] > big.blif
set -eu
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 MEGABYTES [SEED [LATCHES]]" >&2
  exit 2
fi
awk -v megabytes="$1" -v seed="${2:-1}" -v latches="${3:-0}" '
  # Park and Miller'\''s minimal standard generator: exact in double precision.
  function random(n) { state = (state * 16807) % 2147483647; return state % n }
  function name(i) { return i < inputs ? "in[" i "]" : "$abc$42$new_n" i "_" }
  function pick(i) { return name(i - 1 - random(i < window ? i : window)) }
  BEGIN {
    state = seed % 2147483646 + 1
    inputs = 1000; outputs = 1000; window = 5000
    cover[0] = "11 1"; cover[1] = "1- 1\n-1 1"; cover[2] = "0- 1\n-0 1"
    cover[3] = "00 1"; cover[4] = "01 1\n10 1"; cover[5] = "00 1\n11 1"
    target = megabytes * 1000000
    line = ".inputs"
    for (i = 0; i < inputs; ++i) line = line " in[" i "]"
    if (latches > 0) line = line " clk"
    print "# A generated netlist\n\n.model big\n" line
    line = ".outputs"
    for (i = 0; i < outputs; ++i) line = line " out[" i "]"
    print line
    print ".names $false\n.names $true\n1\n.names $undef"
    bytes = 0
    for (i = inputs; bytes < target; ++i) {
      kind = random(16)
      if (kind < 12) {
        text = ".names " pick(i) " " pick(i) " " name(i) "\n" cover[kind % 6]
      } else if (kind < 14) {
        text = ".names " pick(i) " " name(i) "\n0 1"
      } else if (kind < 15) {
        text = ".names " pick(i) " " name(i) "\n1 1"
      } else {
        text = ".names " pick(i) " " pick(i) " " pick(i) " " name(i) "\n1-0 1\n-11 1"
      }
      print text
      bytes += length(text) + 1
      if (latches > 0 && (i - inputs) % 10 == 9) {
        # The flip-flop takes the next signal number, as a cover would.
        ++i
        text = ".latch " pick(i) " " name(i) " re clk " (latches % 4)
        print text
        bytes += length(text) + 1
        --latches
      }
    }
    for (o = 0; o < outputs; ++o) print ".names " name(i - 1 - o) " out[" o "]\n1 1"
    print ".end"
  }'
