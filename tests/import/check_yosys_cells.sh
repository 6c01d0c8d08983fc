#!/usr/bin/env bash
# What Yosys makes of ordinary Verilog, through gatesim-import: the designs
# of cells/, each simulated by Icarus Verilog on the RTL and by gatesim on the
# gates with the same stimulus (rtl_compare.sh): flip-flops with enables, set,
# reset and asynchronous load, latches, memories, multiplexers, constants and
# initial values. Then Verilog that the gates cannot hold, which Yosys
# passes with a warning: each is refused with its place and what it is.
#   check_yosys_cells.sh BUILD_DIR
# Exit status 0 when every design agrees and every refusal is as expected
# (or when Yosys or Icarus is absent: a note says what was skipped), 1 when
# one is not, 2 for a usage error.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
check=check_yosys_cells
source "$(dirname "$0")/common.sh"
build_folder "$1"
designs=$(cd "$(dirname "$0")" && pwd)/cells
need_tools yosys iverilog vvp
need_programs gatesim-import gatesim-stimulus gatesim-check
source "$(dirname "$0")/rtl_compare.sh"

# Each design: its clock and reset (NAME=ACTIVE), - for none, and the inputs
# that take random values or a pulse (NAME:FROM:TO). An asynchronous set or
# load acts in the RTL at its rising edge, in the gates while it is high:
# they agree while what it loads holds still, as in a pulse between two
# vectors. A latch's enable is a clock: the data change while it is open.
designs_and_inputs=(
  "enables clk rst=1 en d"
  "async_load clk - load:250:300 v d"
  "set_reset clk rst_n=0 set:250:300 en d"
  "latches en reset=1 d set"
  "memories clk - we wa ra d"
  "muxes - - sel a b"
  "constants - - a"
  "init_values clk - d"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${designs_and_inputs[@]}"; do
  read -r name clock reset inputs <<<"$entry"
  # shellcheck disable=SC2086
  compare_with_rtl "$name" "$designs/$name.v" "$clock" "$reset" $inputs
done

# Refused: each case exits with status 2, writes the expected message and
# leaves no file behind. NAME, the Verilog of NAME.v, then the message.
mkdir "$work/refused" && cd "$work/refused" || exit 2
refused() {
  local name=$1 verilog=$2 expected=$3 status=0
  printf '%s\n' "$verilog" >"$name.v"
  "$build/gatesim-import" "$name.v" >out.txt 2>err.txt || status=$?
  if [ "$status" = 2 ] && grep -q -F -- "$expected" err.txt &&
     [ -z "$(ls ./*.txt ./*.cells 2>/dev/null | grep -v -e err.txt -e out.txt)" ]; then
    agreed+=("refused:$name")
  else
    echo "refused $name: FAILED: status $status, expected 2 and \"$expected\"; got:"
    head -n 5 err.txt
    failed+=("refused:$name")
  fi
  rm -f ./*.txt ./*.cells
}
refused bus 'module bus(input a, input en, output y);
  assign y = en ? a : 1'"'"'bz;
endmodule' "bus.v:2: error: a high-impedance value z (tri-state logic, an inout port)"
refused pad 'module pad(inout p, input a, output y);
  assign p = a;
  assign y = ~p;
endmodule' "error: signal \"p\" is an input (line 4) and an output that the netlist drives too"
refused reference 'module inv(input a, output y);
  assign y = ~a;
endmodule
module reference(input a, output y, output z);
  inv u1(.a(a), .y(y));
  assign z = u1.y;
endmodule' "reference.v:6: error: \"u1.y\" is a hierarchical reference"
refused drivers 'module inv(input a, output y);
  assign y = ~a;
endmodule
module drivers(input a, input b, output y);
  inv u1(.a(a), .y(y));
  inv u2(.a(b), .y(y));
endmodule' "drivers.v:2: error: the wire \"y\" of module drivers has more than one driver"
refused undriven 'module undriven(input a, output y);
  wire w;
  assign y = a ^ w;
endmodule' "undriven.v: error: the wire \"w\" of module undriven is read, but nothing drives it"
refused load_reset 'module load_reset(input clk, input rst, input load, input v, input d,
                  output reg q);
  always @(posedge clk or posedge load)
    if (load) q <= v;
    else q <= rst ? 1'"'"'b0 : d;
endmodule' "load_reset.v: error: the register \"q\" loads a value that is no constant"
echo "refused: $(printf '%s\n' "${agreed[@]}" | grep -c '^refused:') designs refused as they should be"
finish
