#!/usr/bin/env bash
# Turns an input of the whole-run harness into a test case for the real
# gatesim: to_case.sh INPUT DIR writes DIR/t.txt (the circuit), DIR/t_v.txt
# (the stimulus) and DIR/args (-ft, -mMODE, -pFLAGS, one per line), the
# layout of a golden case folder; run it with gatesim -ft -mMODE -pFLAGS in
# DIR. The input is as whole_run_fuzz.cpp reads it: a mode byte, a print
# flags byte, the circuit, "%%" and the stimulus.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 INPUT DIR" >&2
  exit 2
fi
input=$1
dir=$2
size=$(wc -c <"$input")
if [ "$size" -lt 2 ]; then
  echo "$0: $input is shorter than the two bytes of mode and flags" >&2
  exit 1
fi
mkdir -p "$dir"
mode=$(($(od -An -tu1 -N1 "$input") % 3))
flags=$(($(od -An -tu1 -j1 -N1 "$input") % 16))
# The byte offset of the first "%%" after the two leading bytes, if any.
split=$(tail -c +3 "$input" | grep -boa -m1 '%%' | head -n 1 | cut -d: -f1 || true)
if [ -z "$split" ]; then
  tail -c +3 "$input" >"$dir/t.txt"
  : >"$dir/t_v.txt"
else
  tail -c +3 "$input" | head -c "$split" >"$dir/t.txt"
  tail -c +$((split + 5)) "$input" >"$dir/t_v.txt"
fi
printf -- '-ft\n-m%s\n-p%s\n' "$mode" "$flags" >"$dir/args"
