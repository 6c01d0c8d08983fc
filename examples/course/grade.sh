#!/usr/bin/env bash
# Grades the class in submissions/ as a course would: the reference table
# from the reference solution, a lint of each submission, then every
# submission checked against the table. Run it from anywhere:
#   bash examples/course/grade.sh [BIN]
# where BIN holds the programs (default: ../../build from this folder, or
# whatever is on PATH). What it prints is kept in transcript.txt.
set -u
cd "$(dirname "$0")"
bin=${1:-../../build}
[ -x "$bin/gatesim-check" ] || bin=$(dirname "$(command -v gatesim-check)")
run() {
  echo "\$ $*"
  local program=$1
  shift
  "$bin/$program" "$@"
  echo "(exit status $?)"
}
run gatesim-check --record -o full_adder.expected full_adder
cat full_adder.expected
run gatesim-lint --stimulus full_adder_v.txt submissions/*.txt
run gatesim-check --stimulus full_adder_v.txt full_adder.expected submissions/*.txt
rm -rf results
run gatesim-check --format gradescope --results-dir results --stimulus full_adder_v.txt full_adder.expected submissions/*.txt
cat results/two_drivers/results.json
