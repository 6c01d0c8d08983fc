# shellcheck shell=bash
# Shared rules of the script tests and benchmarks; source it:
#   . "$(dirname "$0")/../support/script_lib.sh"
#
# The rule: a tool from outside that is missing (Icarus Verilog, Yosys, the
# shared netlists) makes a check skip; a program of ours that fails never
# does. A non-zero status of ours is a failure that names the case, unless
# gatesim itself stops on that case with the same ordinary status (a reader
# error, a zero-delay loop, runaway events: status 1); a status of a signal
# (a crash, an abort) or of a program that could not be started is a failure
# every time.
#
# SCRIPT_NAME (default: the script's file name without .sh) starts the notes.

SCRIPT_NAME=${SCRIPT_NAME:-$(basename "$0" .sh)}

# script_in_ci: true under continuous integration (CI=true), where every
# tool that a check needs is installed, so that a skip is a failure.
script_in_ci() { [ "${CI:-}" = true ]; }

# script_skip REASON: prints "NAME: skipped: REASON" and exits 0; under CI
# (script_in_ci) prints "NAME: FAILED: ..." instead and exits 1.
script_skip() {
  if script_in_ci; then
    echo "$SCRIPT_NAME: FAILED: would be skipped, but CI=true: $1"
    exit 1
  fi
  echo "$SCRIPT_NAME: skipped: $1"
  exit 0
}

# script_skip_unless TOOL...: when a tool is not on the path, skips with
# "TOOL is not installed" (script_skip).
script_skip_unless() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      script_skip "$tool is not installed"
    fi
  done
}

# script_need_programs DIR PROGRAM...: a program of ours that is not built
# is a usage error (status 2), never a skip.
script_need_programs() {
  local dir=$1 program
  shift
  for program in "$@"; do
    if [ ! -x "$dir/$program" ]; then
      echo "$SCRIPT_NAME: $dir/$program is not built; build the project first" >&2
      exit 2
    fi
  done
}

# script_run COMMAND...: runs the command and sets run_status to its exit
# status, without tripping `set -e`. The shell's own note of a killed
# process goes nowhere; script_status_text says it instead.
# shellcheck disable=SC2034  # read by the scripts that source this
run_status=0
script_run() {
  run_status=0
  # shellcheck disable=SC2034
  { "$@" 2>&3 3>&- || run_status=$?; } 3>&2 2>/dev/null
}

# script_status_text STATUS: the status in words, for a message.
script_status_text() {
  local status=$1 signal
  if [ "$status" -gt 128 ] && [ "$status" -le 192 ]; then
    signal=$(kill -l "$((status - 128))" 2>/dev/null || echo "$((status - 128))")
    echo "killed by signal $((status - 128)) (SIG$signal)"
  elif [ "$status" -eq 126 ] || [ "$status" -eq 127 ]; then
    echo "could not be run (status $status)"
  elif [ "$status" -eq 124 ]; then
    echo "timed out (status 124)"
  else
    echo "exit status $status"
  fi
}

# script_failure_text LABEL STATUS [FILE]: "LABEL: <the status in words>",
# and the last line of FILE (a program's standard error) that is not blank,
# when it has one.
script_failure_text() {
  local text last=""
  text="$1: $(script_status_text "$2")"
  if [ -n "${3:-}" ] && [ -f "$3" ]; then
    last=$(grep -v '^[[:space:]]*$' "$3" | tail -n 1 | cut -c 1-100)
  fi
  if [ -n "$last" ]; then text+=": $last"; fi
  echo "$text"
}

# script_ordinary_stop STATUS REFERENCE: true when STATUS is a non-zero exit
# that the program chose (below 124: no signal, no time-out, no failure to
# start) and equal to REFERENCE, gatesim's own status on the same case, which
# is a stop of that kind too.
script_ordinary_stop() {
  local status=$1 reference=$2
  [ "$status" -ne 0 ] && [ "$status" -lt 124 ] && [ "$status" -eq "$reference" ]
}

# script_dump_file_of FILE.v: the file that a testbench of gatesim-verilog
# dumps into (its $dumpfile), so that the checks need not know its name.
script_dump_file_of() {
  # shellcheck disable=SC2016  # a sed program
  sed -n 's/^ *\$dumpfile("\(.*\)");$/\1/p' "$1" | head -n 1
}
