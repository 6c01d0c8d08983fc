#!/usr/bin/env bash
# Hierarchical designs of hierarchy/, each imported from its Verilog through
# Yosys and simulated twice with the same stimulus, by Icarus Verilog on the
# RTL and by gatesim on the gates (rtl_compare.sh): instances of one module
# side by side, combinational and sequential, with wires between them that
# are no outputs; a module in two parents; parameters, passed down too; three
# levels; a module in a file of its own; and the shipped example of them.
#   check_hierarchy.sh BUILD_DIR
# Exit status 0 when every design agrees (or when Yosys or Icarus is absent:
# a note says what was skipped), 1 when one does not, 2 for a usage error.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
check=check_hierarchy
source "$(dirname "$0")/common.sh"
build_folder "$1"
designs=$(cd "$(dirname "$0")" && pwd)/hierarchy
need_tools yosys iverilog vvp
need_programs gatesim-import gatesim-stimulus gatesim-check
source "$(dirname "$0")/rtl_compare.sh"

# Each design: its top module, its files (the top's first), its clock and
# reset (NAME=ACTIVE), - for none, and the inputs that take random values.
designs_and_inputs=(
  "two_halves two_halves.v,half.v - - x y z"
  "two_stages two_stages.v clk rst=1 en d"
  "shared_sub shared_sub.v - - v k"
  "widths widths.v clk rst=1 en"
  "nested nested.v clk rst_n=0 a b ci"
  "ripple_adder ../../../examples/ripple_adder.v - - a b cin"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${designs_and_inputs[@]}"; do
  read -r name files clock reset inputs <<<"$entry"
  # shellcheck disable=SC2086
  compare_with_rtl "$name" "$designs/${files//,/,$designs/}" "$clock" "$reset" $inputs
done
finish
