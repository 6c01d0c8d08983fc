#!/usr/bin/env bash
# Imports the ISCAS-89 netlists of the shared folder (../shared/iscas89 next
# to the repository, read in place) with every flip-flop starting at 0
# (--init 0), drives them with a clock of period 80 (rising edges at 40, 120,
# ...) and random inputs that change at 0, 80, 160, ..., simulates them with
# gatesim-vcd and, exported with gatesim-verilog, with Icarus Verilog, and
# compares the two waveform files for every wire at the end of every time
# unit up to 800, the times just before the edges among them; the netlists
# of 20000 bytes or less once more with random delays from 1 to 3 and a
# clock of period 200, up to 2000. (With a
# period of 20, the deepest logic of s15850 and s38584 reaches its
# flip-flops as the clock rises: they race and oscillate, as real ones go
# metastable, and the bound on work stops the run.)
#   check_iscas89.sh BUILD_DIR [MAX_BYTES]
# Netlists of more than MAX_BYTES bytes (default 150000: all but s13207,
# s15850, s35932, s38417 and s38584) are left out, to keep the run short:
# those take a minute and more in Icarus.
# s400 uses a signal it never declares (Phi1H, a quirk of the classic
# files): its import must fail and say so. Exit status 0 when every
# netlist agrees (or when the netlists or Icarus are absent: a note says
# what was skipped), 1 when one does not, 2 for a usage error.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [MAX_BYTES]" >&2
  exit 2
fi
check=check_iscas89
source "$(dirname "$0")/common.sh"
build_folder "$1"
max_bytes=${2:-150000}
root=$(cd "$(dirname "$0")/../.." && pwd)
iscas=$root/../shared/iscas89
if ! ls "$iscas"/*.bench >/dev/null 2>&1; then
  SCRIPT_NAME=$check script_skip "no ISCAS-89 netlists in $iscas"
fi
need_tools iverilog vvp
need_programs gatesim-import gatesim-vcd gatesim-verilog tests/vcd_compare

# Checks one netlist: BENCH VARIANT PERIOD UNTIL [IMPORT OPTION]..., in the
# current folder.
check_netlist() {
  local bench=$1 variant=$2 period=$3 until=$4
  shift 4
  local name step gates style scope testbench flip_flops result t
  name=$(basename "$bench" .bench)
  step=import
  if "$build/gatesim-import" --init 0 "$@" --stimulus random --period "$period" --seed 1 \
       --until "$until" "$bench" 2>import.err; then
    # A regular clock in place of the random values of the added input.
    grep -v '^INPUT clock ' "${name}_v.txt" >vectors.tmp
    for ((t = 0; t <= until; t += period)); do
      printf 'INPUT clock %d 0\nINPUT clock %d 1\n' "$t" $((t + period / 2))
    done >>vectors.tmp
    mv vectors.tmp "${name}_v.txt"
    step=gatesim-vcd
    gates=$(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' "$name.txt")
    style=inline
    [ "$gates" -gt 2000 ] && style=instances
    if "$build/gatesim-vcd" --until "$until" -o gatesim.vcd "$name" >/dev/null 2>vcd.err; then
      step=gatesim-verilog
      if "$build/gatesim-verilog" --until "$until" --style "$style" --dump all "$name" 2>verilog.err; then
        step=icarus
        if iverilog -o x.vvp "$name.v" 2>icarus.err && vvp -n x.vvp >/dev/null 2>>icarus.err &&
           mv "$name.vcd" icarus.vcd; then
          step=compare
        fi
      fi
    fi
  fi
  if [ "$step" != compare ]; then
    echo "$name ($variant): FAILED at $step"
    cat ./*.err 2>/dev/null | head -n 5
    failed+=("$name/$variant")
    return
  fi
  scope=$(awk '$1 == "$scope" { print $3; exit }' gatesim.vcd)
  testbench=$(awk '$1 == "module" && $2 ~ /_tb;$/ { sub(/;$/, "", $2); print $2; exit }' "$name.v")
  flip_flops=$(grep -c -i '= *dff *(' "$bench")
  result=$("$build/tests/vcd_compare" --until "$until" --require-all --scope-a "$scope" \
             --scope-b "$testbench.dut" gatesim.vcd icarus.vcd)
  verdict $? "$name/$variant" "$result" "$flip_flops flip-flops, $gates gates ($style)"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
left_out=()
for bench in "$iscas"/*.bench; do
  name=$(basename "$bench" .bench)
  if [ "$(wc -c <"$bench")" -gt "$max_bytes" ]; then
    left_out+=("$name")
    continue
  fi
  mkdir "$work/$name"
  cd "$work/$name" || exit 2
  if [ "$name" = s400 ]; then
    if "$build/gatesim-import" --init 0 "$bench" 2>import.err ||
       ! grep -q 'error: signal "Phi1H" is used but never defined' import.err; then
      echo "s400: FAILED: the undeclared Phi1H is not reported: $(head -n 1 import.err)"
      failed+=("$name")
    else
      echo "s400: refused as it should be: $(head -n 1 import.err | sed 's|.*/||')"
      agreed+=("$name")
    fi
    continue
  fi
  check_netlist "$bench" delay-1 80 800
  # Random delays from 1 to 3 on the smaller ones, with a clock slow enough
  # for their deepest paths.
  if [ "$(wc -c <"$bench")" -le 20000 ]; then
    mkdir random-delays && cd random-delays || exit 2
    check_netlist "$bench" random-delays 200 2000 --random-delays 1 3 5
  fi
done
[ ${#left_out[@]} -gt 0 ] && echo "$check: left out, above $max_bytes bytes: ${left_out[*]}"
finish
