# shellcheck shell=bash
# Verilog designs simulated twice with the same stimulus: Icarus Verilog runs
# the Verilog as written (RTL), gatesim the gates that Yosys and
# gatesim-import make of it; every output must agree at the samples. Sourced
# after common.sh, with $build set; the caller makes $work.
#   compare_with_rtl NAME FILES CLOCK RESET [INPUT...]
#       NAME is the top module, FILES its Verilog files (comma-separated,
#       the top's first), CLOCK its clock input or -, RESET its reset as
#       NAME=ACTIVE (ACTIVE from 0 to 100, the other value after) or -, and
#       the INPUTs take random values, a bus by its name, but INPUT:FROM:TO,
#       which is 1 from FROM to TO and 0 else. Records the
#       verdict (common.sh) under NAME, in the folder $work/NAME.
# The stimulus BASE_v.txt comes from gatesim-stimulus: the clock of period 80
# whose rising edges are at 70, 150, 230, ..., and random inputs that change
# at 0, 80, 160, ..., 10 after an edge, while the clock is high (a flip-flop
# must not take them until the next rising edge). A testbench made from it
# drives the RTL and prints the outputs at 149, 229, ..., just before each
# edge and each new vector; those lines become the table of expected values
# that gatesim-check compares the gates with.

rtl_period=80
rtl_first_edge=70
rtl_first_sample=149  # just before the edge at 150, the first after the reset
rtl_until=2470

# The stimulus BASE_v.txt for the circuit BASE.txt, with what gatesim-import
# set kept: the constants ($-names) and the power-on input, which gives the
# flip-flops the initial values of the RTL. ARGS: BASE CLOCK RESET INPUT...
rtl_make_stimulus() {
  local base=$1 clock=$2 reset=$3
  shift 3
  local options=()
  [ "$clock" != - ] && options+=(--clock "$clock:$rtl_period:$rtl_first_edge")
  [ "$reset" != - ] && options+=(--pulse "${reset%=*}:0:100:${reset#*=}")
  local input random=()
  for input in "$@"; do
    case "$input" in
      *:*) options+=(--pulse "$input") ;;
      *) random+=("$input") ;;
    esac
  done
  if [ ${#random[@]} -gt 0 ]; then
    options+=(--random "$(IFS=,; echo "${random[*]}")" --period "$rtl_period" --seed 7)
  fi
  grep -E '^INPUT (\$|power_on )' "${base}_v.txt" >constants.tmp
  "$build/gatesim-stimulus" --others none --until "$rtl_until" "${options[@]}" \
    -o stimulus.tmp "$base" || return 1
  { head -n 1 stimulus.tmp; cat constants.tmp; tail -n +2 stimulus.tmp; } >"${base}_v.txt"
}

# shellcheck source=testbench.sh
source "$(dirname "${BASH_SOURCE[0]}")/testbench.sh"

compare_with_rtl() {
  local name=$1 files=$2 clock=$3 reset=$4
  shift 4
  local sources=()
  IFS=, read -r -a sources <<<"$files"
  mkdir "$work/$name"
  cd "$work/$name" || exit 2
  # The stimulus of the import holds the constants.
  if ! "$build/gatesim-import" --stimulus random --period "$rtl_period" --seed 1 --until 0 \
         --top "$name" -o "$name" "${sources[@]}" 2>import.err; then
    echo "$name: FAILED: gatesim-import (its messages below)"
    head -n 10 import.err
    failed+=("$name")
    return
  fi
  if ! rtl_make_stimulus "$name" "$clock" "$reset" "$@" 2>stimulus.err; then
    echo "$name: FAILED: gatesim-stimulus"
    head -n 5 stimulus.err
    failed+=("$name")
    return
  fi
  make_testbench "$name" "$rtl_first_sample" "$rtl_period" "$rtl_until"
  if ! iverilog -o tb.vvp "${sources[@]}" "${name}_tb.v" 2>icarus.err ||
     ! vvp -n tb.vvp >tb.out 2>>icarus.err; then
    echo "$name: FAILED: Icarus Verilog"
    head -n 5 icarus.err
    failed+=("$name")
    return
  fi
  # A register without a reset (a word of the register file) is x in the
  # RTL until it is written: no check there. Every other value is checked.
  local unknown note="" samples result
  make_expected "$name"
  [ "$unknown" -gt 0 ] && note=" ($unknown values x in the RTL, not checked)"
  samples=$(grep -c -E '^[0-9]+ ' "$name.expected")
  result=$("$build/gatesim-check" --until "$rtl_until" "$name" "$name.expected" 2>&1)
  verdict $? "$name" "$result$note" \
    "$(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' "$name.txt") gates, $samples samples"
}
