#!/usr/bin/env bash
# run_crosscheck.sh BUILD_DIR [COUNT] [SEED]
#
# Cross-checks gatesim against Icarus Verilog. For every case, gatesim-vcd
# simulates it (mode 0) into a value change dump; gatesim-verilog exports it,
# once with each gate an always block of the circuit module and once with
# each gate an instance (--style inline and instances); Icarus compiles and
# runs each export, and vcd_compare checks that Icarus's dump of the circuit
# module holds the values of gatesim's at the end of every time unit from 0
# to 60, for every wire of the circuit: a wire that vcd_compare does not find
# in both dumps under one name is a difference too. The cases:
#   example      examples/*.txt with their _v.txt
#   golden       tests/golden/*/t.txt with t_v.txt
#   generated    COUNT cases (default 300) of make_circuits.cpp from SEED
#                (default 1), in five kinds (see there)
# A golden or generated case for which gatesim-vcd does not run to the end
# (exit status not 0: a reader error, a zero-delay loop, runaway events) is
# skipped and counted.
#
# Prints one line per case skipped or not agreeing, and a summary line per
# kind.
# Exits 0 when every case that was compared agrees, 1 otherwise, 2 on bad
# usage. Without iverilog and vvp it prints a note and exits 0.
#
# Environment:
#   JOBS       cases run in parallel (default: the number of cores)
#   WORK_DIR   a new or empty folder for the runs (default: a temporary one,
#              removed when every case agrees); each case's folder keeps the
#              files of its runs
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [COUNT] [SEED]" >&2
  exit 2
}

# Runs one case, given as a line of four fields separated by tabs: its kind,
# a label, the folder of its files and their base name. Works in
# $RUNS/<kind>/<label> and leaves there `result`: one line "<kind> <label>
# agree", "... skip <reason>" or "... differ <what>".
# shellcheck disable=SC2317  # called through xargs
check_case() {
  local kind label source base
  IFS=$'\t' read -r kind label source base <<<"$1"
  local dir="$RUNS/$kind/$label" style scope tb out compared wires problems=""
  mkdir -p "$dir"
  cp "$source/$base.txt" "$source/${base}_v.txt" "$dir/"
  cd "$dir"
  if ! "$BUILD/gatesim-vcd" -o gatesim.vcd "$base" >gatesim-vcd.out 2>gatesim-vcd.err; then
    echo "$kind $label skip $(head -n 1 gatesim-vcd.err | cut -c 1-60)" >result
    return 0
  fi
  scope=$(awk '$1 == "$scope" { print $3; exit }' gatesim.vcd)
  wires=$(awk '$1 == "$var" && $3 == 1 && NF == 6 { print $4 }' gatesim.vcd | sort -u | wc -l)
  for style in inline instances; do
    mkdir -p "$style"
    if ! "$BUILD/gatesim-verilog" --style "$style" -o "$style/$base.v" "$base" 2>"$style/export.err"; then
      problems+=" $style: gatesim-verilog failed: $(head -n 1 "$style/export.err")"
      continue
    fi
    if ! (cd "$style" && iverilog -o sim.vvp "$base.v" >iverilog.out 2>&1); then
      problems+=" $style: iverilog failed: $(head -n 1 "$style/iverilog.out")"
      continue
    fi
    if [ -s "$style/iverilog.out" ]; then
      problems+=" $style: iverilog warned: $(head -n 1 "$style/iverilog.out")"
    fi
    if ! (cd "$style" && timeout 60 vvp -n sim.vvp >vvp.out 2>&1); then
      problems+=" $style: vvp failed: $(tail -n 1 "$style/vvp.out")"
      continue
    fi
    if grep -qv '^VCD info: dumpfile .* opened for output\.$' "$style/vvp.out"; then
      problems+=" $style: vvp said: $(grep -v '^VCD info' "$style/vvp.out" | head -n 1)"
    fi
    # The testbench is the circuit module's name and _tb; Icarus writes
    # module scopes without the backslash of an escaped name.
    tb=$(awk '$1 == "$scope" { print $3; exit }' "$style/$base.vcd")
    if [ "${tb#\\}" != "${scope#\\}_tb" ]; then
      problems+=" $style: testbench scope '$tb' for circuit scope '$scope'"
      continue
    fi
    cp "$style/$base.vcd" "$style/icarus.vcd"
    out=$("$BUILD/tests/vcd_compare" --until 60 --scope-a "$scope" --scope-b "$tb.dut" \
          gatesim.vcd "$style/icarus.vcd" 2>&1) || true
    echo "$out" >"$style/compare.out"
    compared=$(sed -n 's/^\([0-9]*\) signals compared over time 0 to 60: all agree$/\1/p' <<<"$out")
    if [ -z "$compared" ]; then
      problems+=" $style: $(head -n 1 <<<"$out")"
    elif [ "$compared" != "$wires" ]; then
      problems+=" $style: $compared of $wires wires compared"
    fi
  done
  if [ -z "$problems" ]; then
    echo "$kind $label agree" >result
  else
    echo "$kind $label differ$problems" >result
  fi
}

if [ $# -lt 1 ] || [ $# -gt 3 ]; then usage; fi
BUILD=$(cd "$1" && pwd)
COUNT=${2:-300}
SEED=${3:-1}
[[ $COUNT =~ ^[0-9]+$ ]] || usage
[[ $SEED =~ ^[0-9]+$ ]] || usage
if ! command -v iverilog >/dev/null || ! command -v vvp >/dev/null; then
  echo "run_crosscheck.sh: iverilog and vvp are not installed; the cross-check is skipped"
  exit 0
fi
for tool in gatesim-vcd gatesim-verilog tests/vcd_compare; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "$0: $BUILD/$tool is missing; build the project first" >&2
    exit 2
  fi
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(cd "$here/../.." && pwd)
JOBS=${JOBS:-$(nproc)}
if [ -n "${WORK_DIR:-}" ]; then
  mkdir -p "$WORK_DIR"
  WORK=$(cd "$WORK_DIR" && pwd)
  keep=1
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/crosscheck.XXXXXX")
  keep=0
  trap 'rm -rf "$WORK"; exit 130' INT TERM
fi
RUNS=$WORK/runs
export BUILD RUNS
export -f check_case

c++ -std=c++20 -O2 -o "$WORK/make_circuits" "$here/make_circuits.cpp"
mkdir -p "$WORK/generated"
"$WORK/make_circuits" "$WORK/generated" "$COUNT" "$SEED" >"$WORK/generated.list"

# One line per case: kind, label, folder, base name, separated by tabs.
{
  for circuit in "$project"/examples/*.txt; do
    case $circuit in *_v.txt) continue ;; esac
    name=$(basename "$circuit" .txt)
    if [ -f "$project/examples/${name}_v.txt" ]; then
      printf 'example\t%s\t%s\t%s\n' "$name" "$project/examples" "$name"
    fi
  done
  for folder in "$project"/tests/golden/*/; do
    folder=${folder%/}
    if [ -f "$folder/t.txt" ] && [ -f "$folder/t_v.txt" ]; then
      printf 'golden\t%s\t%s\tt\n' "$(basename "$folder")" "$folder"
    fi
  done
  while read -r kind base; do
    printf '%s\t%s\t%s\t%s\n' "$kind" "$base" "$WORK/generated" "$base"
  done <"$WORK/generated.list"
} >"$WORK/cases"

# shellcheck disable=SC2016  # $1 is check_case's, expanded by the inner shell
xargs -d '\n' -n 1 -P "$JOBS" bash -c 'check_case "$1"' _ <"$WORK/cases"

failed=0
while IFS=$'\t' read -r kind label _; do
  result="$RUNS/$kind/$label/result"
  if [ ! -f "$result" ]; then
    echo "$kind $label no result" >"$result"
  fi
  read -r _ _ verdict _ <"$result"
  if [ "$verdict" = skip ] && [ "$kind" != example ]; then
    echo "skipped: $(cat "$result")"
  elif [ "$verdict" != agree ]; then
    cat "$result"
    failed=1
  fi
done <"$WORK/cases"

# Summary: per kind the cases, those skipped, those compared and those of
# them that agree.
cat "$RUNS"/*/*/result | awk '
  { kinds[$1] = 1; cases[$1]++ }
  $3 == "agree" { agree[$1]++ }
  $3 == "skip" { skip[$1]++ }
  function line(k, n, s, a) {
    printf "crosscheck: %-11s %5d cases, %4d skipped (gatesim-vcd stopped), %5d compared, %5d agree\n",
           k, n, s, n - s, a
  }
  END {
    n = split("example golden logic latch oscillator multidriver names", order, " ")
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if (!(k in kinds)) continue
      line(k, cases[k], skip[k], agree[k])
      total += cases[k]; totalSkip += skip[k]; totalAgree += agree[k]
    }
    line("all", total, totalSkip, totalAgree)
  }'

if [ "$failed" -ne 0 ]; then
  echo "crosscheck: the runs are kept in $WORK"
  exit 1
fi
if [ "$keep" -eq 0 ]; then rm -rf "$WORK"; fi
exit 0
