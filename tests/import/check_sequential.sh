#!/usr/bin/env bash
# Sequential designs of sequential/, each simulated twice with the same clock
# and inputs: Icarus Verilog runs the Verilog as written (RTL), gatesim the
# gates that Yosys and gatesim-import make of it. Just before every rising
# clock edge after the reset, every register and output must agree (see
# rtl_compare.sh for the stimulus and the samples). Then the script that
# --print-yosys-script prints, and Verilog that cannot be imported.
#   check_sequential.sh BUILD_DIR
# Exit status 0 when every design agrees (or when Yosys or Icarus is absent:
# a note says what was skipped), 1 when one does not, 2 for a usage error.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
check=check_sequential
source "$(dirname "$0")/common.sh"
build_folder "$1"
designs=$(cd "$(dirname "$0")" && pwd)/sequential
need_tools yosys iverilog vvp
need_programs gatesim-import gatesim-stimulus gatesim-check

source "$(dirname "$0")/rtl_compare.sh"

# Each design: the reset (NAME=ACTIVE: ACTIVE from 0 to 100, the other
# value after, so that the edge at 70 acts on it) and the inputs that take
# random values, a bus by its name.
designs_and_inputs=(
  "counter reset=1 en"
  "lfsr reset=1"
  "shifter clear=1 en din"
  "detector rst_n=0 in"
  "accumulator rst=1 en a sel"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${designs_and_inputs[@]}"; do
  read -r name reset inputs <<<"$entry"
  # shellcheck disable=SC2086
  compare_with_rtl "$name" "$designs/$name.v" clk "$reset" $inputs
done

# The script that --print-yosys-script prints, run by hand, makes the same
# circuit as the import, of two files and a top module.
mkdir "$work/script" && cd "$work/script" || exit 2
if "$build/gatesim-import" --print-yosys-script --top counter "$designs/counter.v" \
     "$designs/lfsr.v" >counter.ys &&
   yosys -q -s counter.ys >/dev/null 2>&1 &&
   "$build/gatesim-import" -o by_hand counter.blif 2>/dev/null &&
   "$build/gatesim-import" -o direct --top counter "$designs/counter.v" "$designs/lfsr.v" \
     2>/dev/null &&
   cmp -s by_hand.txt direct.txt; then
  echo "yosys script: run by hand, it gives the same circuit"
  agreed+=("script")
else
  echo "yosys script: FAILED: run by hand, it does not give the same circuit"
  failed+=("script")
fi

# Bad input: each case exits with status 2, writes the expected message and
# leaves no file behind. Yosys's own message names the file and the line, or
# gatesim-import adds where Yosys was working when its message names none
# (a construct that cannot be synthesised).
mkdir "$work/bad" && cd "$work/bad" || exit 2
printf 'module broken(input a, output y);\n  assign y = a &;\nendmodule\n' >broken.v
printf 'module twoclk(input a, input b, input c, output reg q);\n  always @(posedge a or posedge b)\n    q <= c;\nendmodule\n' >twoclk.v
cp "$designs/counter.v" 'say"hi.v'
cp "$designs/counter.v" 'semi;colon.v'
bad_input() {
  local expected=$1
  shift
  local status=0
  "$build/gatesim-import" "$@" >out.txt 2>err.txt || status=$?
  if [ "$status" = 2 ] && grep -q -- "$expected" err.txt && [ -z "$(ls ./*.txt | grep -v -e err.txt -e out.txt)" ]; then
    agreed+=("bad:$1")
  else
    echo "bad input $*: FAILED: status $status, expected 2 and \"$expected\"; got:"
    head -n 5 err.txt
    failed+=("bad:$*")
  fi
  rm -f ./*.txt
}
bad_input 'broken.v:2: ERROR: syntax error' broken.v
bad_input 'Yosys was working on twoclk.v:2' twoclk.v
bad_input "cannot be passed to Yosys: it holds a double quote" 'say"hi.v'
bad_input "cannot be passed to Yosys: it holds a semicolon" 'semi;colon.v'
bad_input "cannot run Yosys ('$work/none/yosys': No such file or directory); install it" \
  --yosys "$work/none/yosys" broken.v
bad_input "Module \`nosuch' not found" --top nosuch "$designs/counter.v"
bad_input "needs a plain module name" --top 'a;b' "$designs/counter.v"
echo "bad input: $(printf '%s\n' "${agreed[@]}" | grep -c '^bad:') cases refused as they should be"
finish
