#!/usr/bin/env bash
# check_device_inputs.sh BUILD_DIR [plain|sanitized]
#
# Every program, given an input that is no plain file (a link to /dev/zero,
# a FIFO that no one writes, a directory) for each file it reads, must
# refuse it at once: an ordinary non-zero status with a message that names
# the file, well within a time limit (a FIFO would block forever, /dev/zero
# is read until memory runs out) and, but in the sanitizer build (which
# cannot start under one), an address-space limit. Exits 1 naming each case
# that fails, 2 on bad usage.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [plain|sanitized]" >&2
  exit 2
fi
memory=2000000  # KiB
[ "${2:-plain}" = sanitized ] && memory=unlimited
build=$(cd "$1" && pwd)
. "$(dirname "$0")/../support/script_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# PROGRAM ARGUMENTS...|FILE: FILE, an input of the run, becomes the device.
rows=(
  "gatesim -ft|t.txt"
  "gatesim -ft|t_v.txt"
  "gatesim-vcd t|t.txt"
  "gatesim-vcd t|t_v.txt"
  "gatesim-html t|t_v.txt"
  "gatesim-dot t|t.txt"
  "gatesim-verilog -o - t|t_v.txt"
  "gatesim-stimulus t|t.txt"
  "gatesim-lint t|t.txt"
  "gatesim-lint t|t_v.txt"
  "gatesim-check t t.expected|t.txt"
  "gatesim-check t t.expected|t.expected"
  "gatesim-check --record t|t_v.txt"
  "gatesim-check --stimulus t_v.txt t.expected t.txt t.txt|t_v.txt"
  "gatesim-check --stimulus t_v.txt t.expected t.txt t.txt|t.expected"
  "gatesim-import t.bench|t.bench"
  "gatesim-import --yosys /bin/false t.v|t.v"
  "gatesim-fault --random 4 --seed 1 t.bench|t.bench"
  "gatesim-fault --stimulus t_v.txt t|t_v.txt"
)
for row in "${rows[@]}"; do
  read -r -a words <<<"${row%|*}"
  file=${row##*|}
  for kind in zero fifo folder; do
    rm -rf "$work/case"
    mkdir "$work/case"
    cd "$work/case" || exit 2
    printf 'CIRCUIT t\nINPUT a 1\nOUTPUT y 2\nNOT 1 1 2\n' >t.txt
    printf 'S t\nINPUT a 0 1\n' >t_v.txt
    printf 'time y\n5 0\n' >t.expected
    printf 'INPUT(a)\nOUTPUT(y)\ny = NOT(a)\n' >t.bench
    printf 'module t(input a, output y); assign y = ~a; endmodule\n' >t.v
    rm "$file"
    case $kind in
      zero) ln -s /dev/zero "$file" ;;
      fifo) mkfifo "$file" ;;
      folder) mkdir "$file" ;;
    esac
    label="${row%|*} with $file a $kind"
    script_run bash -c 'ulimit -v "$0"; exec timeout 10 "$@"' "$memory" "$build/${words[0]}" "${words[@]:1}" \
      </dev/null >"$work/out" 2>"$work/err"
    # Graded many at a time, a bad circuit is that circuit's error (status 1
    # and a line of the report); the shared files are the run's (status 2).
    if [ "$run_status" = 0 ] || [ "$run_status" -ge 124 ]; then
      fail "$label: $(script_failure_text status "$run_status" "$work/err")"
    elif ! cat "$work/err" "$work/out" | grep -v '^Simulating ' | grep -q "$file"; then
      fail "$label: no message names $file: $(head -c 200 "$work/err")"
    fi
  done
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every program refused every input that is no plain file"
