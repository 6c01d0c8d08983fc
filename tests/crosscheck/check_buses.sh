#!/usr/bin/env bash
# check_buses.sh BUILD_DIR
#
# Buses from end to end, on a 2-bit adder whose inputs a[1:0], b[1:0] and
# sum s[2:0] are buses: gatesim-stimulus writes every combination of a and b,
# gatesim-vcd must declare the three buses as vectors beside their bits, and
# each vector must hold its bits' values at the end of every time unit
# (vcd_compare --vectors). With GTKWave's vcd2fst and fst2vcd, the dump must
# convert to FST without a word and come back with the same vectors and bits;
# with Icarus Verilog, gatesim-verilog's export (ports named \a[0] and so on)
# must compile without a warning and give the same bits.
#
# Exits 0 when all agree, 1 otherwise, 2 on bad usage. A tool that is missing
# is noted with "skipped:" (and the rest still runs); a failure of one of our
# programs is a failure.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
for tool in gatesim-stimulus gatesim-vcd gatesim-verilog tests/vcd_compare; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "$0: $BUILD/$tool is missing; build the project first" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
skipped=()
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs a command of ours; a non-zero status or any message is a failure.
run() {
  local what=$1
  shift
  if ! "$@" >"$what.out" 2>"$what.err"; then
    fail "$what exited with status $? : $(head -n 3 "$what.err")"
    return 1
  fi
  if [ -s "$what.err" ]; then
    fail "$what said: $(head -n 3 "$what.err")"
    return 1
  fi
}

# s = a + b, with the carry through two levels.
cat >adder.txt <<'CIRCUIT'
CIRCUIT adder
INPUT a[0] 1
INPUT a[1] 2
INPUT b[0] 3
INPUT b[1] 4
OUTPUT s[0] 10
OUTPUT s[1] 11
OUTPUT s[2] 12
XOR 2 1 3 10
AND 1 1 3 5
XOR 1 2 4 6
XOR 2 6 5 11
AND 1 2 4 7
AND 1 6 5 8
OR 1 7 8 12
CIRCUIT

run stimulus "$BUILD/gatesim-stimulus" --exhaustive a,b --period 5 --until 80 adder
run vcd "$BUILD/gatesim-vcd" --until 85 -o gatesim.vcd adder
for bus in "2 a [1:0]" "2 b [1:0]" "3 s [2:0]"; do
  read -r width name range <<<"$bus"
  if ! grep -Eq "^\\\$var wire $width [!-~]+ $name \\$range \\\$end\$" gatesim.vcd; then
    fail "gatesim.vcd declares no vector '$name $range' of $width bits"
  fi
done
check_vectors() {
  local out
  out=$("$BUILD/tests/vcd_compare" --vectors --until 85 "$1" 2>&1)
  [ "$out" = "3 vectors checked over time 0 to 85: all agree" ] || fail "$1: $out"
}
[ -f gatesim.vcd ] && check_vectors gatesim.vcd

if command -v vcd2fst >/dev/null && command -v fst2vcd >/dev/null; then
  if ! out=$(vcd2fst gatesim.vcd gatesim.fst 2>&1) || [ -n "$out" ]; then
    fail "vcd2fst: $out"
  elif ! fst2vcd gatesim.fst -o back.vcd >fst2vcd.out 2>&1; then
    fail "fst2vcd: $(head -n 3 fst2vcd.out)"
  else
    check_vectors back.vcd
    out=$("$BUILD/tests/vcd_compare" --require-all gatesim.vcd back.vcd 2>&1) ||
      fail "the bits after vcd2fst and fst2vcd: $out"
  fi
else
  skipped+=("GTKWave's vcd2fst and fst2vcd (Debian: gtkwave)")
fi

if command -v iverilog >/dev/null && command -v vvp >/dev/null; then
  if run verilog "$BUILD/gatesim-verilog" --until 85 adder; then
    if ! iverilog -o adder.vvp adder.v >iverilog.out 2>&1 || [ -s iverilog.out ]; then
      fail "iverilog on the export: $(head -n 3 iverilog.out)"
    elif ! vvp -n adder.vvp >vvp.out 2>&1; then
      fail "vvp: $(tail -n 1 vvp.out)"
    else
      out=$("$BUILD/tests/vcd_compare" --until 85 --scope-a adder --scope-b adder_tb.dut \
            --require-all gatesim.vcd adder.vcd 2>&1) ||
        fail "gatesim-vcd and Icarus Verilog: $out"
    fi
  fi
else
  skipped+=("Icarus Verilog (Debian: iverilog)")
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of buses failed"
  exit 1
fi
for tool in "${skipped[@]}"; do echo "skipped: $tool is not installed"; done
if [ ${#skipped[@]} -gt 0 ] && [ "${CI:-}" = true ]; then
  echo "FAILED: parts would be skipped, but CI=true"
  exit 1
fi
echo "buses agree in gatesim-vcd${skipped[*]:+, part skipped}"
exit 0
