#!/usr/bin/env bash
# check_full_disk.sh BUILD_DIR
#
# The companion programs on a full disk (/dev/full): --help and --version of
# every one exit 1 with a message, as gatesim -u does; gatesim-vcd stops at
# the first failed write of a long run, as a VCD or an FST, and at a closed
# pipe, within a CPU-time limit that a run simulated to its end (some ten
# seconds) would exceed; the SAIF and the activity of gatesim-check say that
# they could not be written. Exits 1 naming the case when one fails, 2 on
# bad usage.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failed=0
expect() {  # expect LABEL STATUS MESSAGE ACTUAL_STATUS ACTUAL_MESSAGE
  if [ "$4" != "$2" ] || [ "$5" != "$3" ]; then
    echo "FAIL: $1: status $4, message '$5'; expected $2, '$3'"
    failed=1
  fi
}

for program in gatesim-vcd gatesim-html gatesim-dot gatesim-verilog gatesim-check gatesim-lint \
               gatesim-import gatesim-stimulus gatesim-fault; do
  for option in --help --version; do
    message=$("$build/$program" "$option" 2>&1 >/dev/full)
    expect "$program $option >/dev/full" 1 "$program: writing to standard output failed" "$?" "$message"
  done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/examples/ring_oscillator.txt" "$source_dir/examples/ring_oscillator_v.txt" "$work/"
for format in vcd fst; do
  for output in /dev/full -; do
    message=$(cd "$work" && ulimit -t 3 && "$build/gatesim-vcd" --format $format -o "$output" \
                --until 134217727 ring_oscillator 2>&1 >/dev/full)
    status=$?
    if [ "$output" = - ]; then
      expected="gatesim-vcd: writing to standard output failed"
    else
      expected="gatesim-vcd: writing '/dev/full' failed"
    fi
    expect "gatesim-vcd --format $format -o $output to a full disk" 1 "$expected" "$status" "$message"
  done
done
# A closed pipe stops the run as a full disk does (an FST's at its next
# block: small ones here, for the slow sanitizer build).
for format in vcd fst; do
  (cd "$work" && ulimit -t 10 &&
     GATESIM_FST_BLOCK_CHANGES=10000 \
     "$build/gatesim-vcd" --format $format -o - --until 134217727 ring_oscillator 2>pipe.err |
     head -c 10 >/dev/null
   exit "${PIPESTATUS[0]}")
  status=$?
  expect "gatesim-vcd --format $format -o - into a closed pipe" 1 \
    "gatesim-vcd: writing to standard output failed" "$status" "$(cat "$work/pipe.err")"
done
# The SAIF, small, is written after the run: a full disk leaves none.
message=$(cd "$work" && "$build/gatesim-vcd" -o /dev/null --saif /dev/full ring_oscillator 2>&1)
expect "gatesim-vcd --saif to a full disk" 1 "gatesim-vcd: writing '/dev/full' failed" "$?" "$message"
message=$(cd "$work" && "$build/gatesim-check" --activity - ring_oscillator 2>&1 >/dev/full)
expect "gatesim-check --activity - to a full disk" 2 "gatesim-check: writing to standard output failed" \
  "$?" "$message"

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every companion noticed the full disk"
