#!/usr/bin/env bash
# Checks what the programs promise about the conditions they run in, which no
# golden case can set up:
#   - standard output on a full disk (/dev/full): "Error:  writing to
#     standard output failed." and status 1 from gatesim, a message and
#     status 1 from the companions writing with -o -;
#   - an address-space limit (ulimit -v) too small for a circuit of two
#     million gates: "Error:  out of memory." and status 1, where the same limit
#     lets the half adder run;
#   - threads under such a limit: a circuit of 60,000 gates that runs in
#     40 MB on one thread gives the same output on eight, its description
#     read ahead in pieces of 64 KB, under limits of 40 to 400 MB (the run
#     and the reading go on alone where the threads cannot be had);
#   - colour: on a pseudo-terminal (script(1)) the banner arrives in ANSI
#     colours; on a pipe, with NO_COLOR set or with TERM=dumb no escape byte
#     is written at all.
#   check_run_conditions.sh BUILD_DIR [sanitized]
# "sanitized" says that the programs are built with AddressSanitizer, which
# reserves terabytes of address space at start and so cannot run under
# ulimit -v: the out-of-memory case is then skipped, with a note.
# Exit status 0 when every case holds, 1 when one does not (each named), 2
# for a usage error.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [sanitized]" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "check_run_conditions: no build folder $1" >&2; exit 2; }
sanitized=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"
script_need_programs "$build" gatesim gatesim-vcd gatesim-verilog

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../../examples/half_adder.txt" "$here/../../examples/half_adder_v.txt" "$work/"
# A chain of two million inverters, whose netlist and queue take more than
# a hundred megabytes.
awk 'BEGIN { print "INPUT a 0"; for (i = 0; i < 2000000; i++) print "NOT 1", i, i + 1
             print "OUTPUT y 2000000" }' >"$work/chain.txt"
printf 'chain vectors\nINPUT a 0 1\n' >"$work/chain_v.txt"
# A random DAG of 60,000 gates with delays 1 to 5, 1,200 inputs given a
# value at every time unit and the last 1,000 wires named outputs: big
# enough for the threads, small enough for 40 MB on one thread.
awk 'BEGIN { srand(1); split("AND OR XOR NAND NOR XNOR", type, " ")
             for (i = 0; i < 1200; i++) print "INPUT i" i, i
             for (w = 1200; w < 61200; w++) {
               print type[1 + int(rand() * 6)], 1 + int(rand() * 5), int(rand() * w), int(rand() * w), w
               if (w >= 60200) print "OUTPUT o" w, w
             } }' >"$work/dag.txt"
awk 'BEGIN { srand(2); print "dag vectors"
             for (t = 0; t <= 60; t++) for (i = 0; i < 1200; i++) print "INPUT i" i, t, int(rand() * 2) }' \
  >"$work/dag_v.txt"
cd "$work" || exit 2

failed=()
# expect NAME STATUS MESSAGE: the last run (run_status, run.err) ended with
# STATUS and its standard error holds the line MESSAGE.
expect() {
  local name=$1 status=$2 message=$3
  if [ "$run_status" -ne "$status" ]; then
    echo "$name: FAILED: $(script_failure_text "expected status $status, got" "$run_status" run.err)"
    failed+=("$name")
  elif ! grep -qxF -- "$message" run.err; then
    echo "$name: FAILED: no line \"$message\" in standard error:"
    head -n 5 run.err
    failed+=("$name")
  else
    echo "$name: ok"
  fi
}

# A full disk.
script_run "$build/gatesim" -fhalf_adder >/dev/full 2>run.err </dev/null
expect "gatesim, output to /dev/full" 1 "Error:  writing to standard output failed."
for program in gatesim-vcd gatesim-verilog; do
  script_run "$build/$program" -o - half_adder >/dev/full 2>run.err
  expect "$program -o -, output to /dev/full" 1 "$program: writing to standard output failed"
done

# Too little memory: the limit is checked to let a small case run first.
if [ "$sanitized" = sanitized ]; then
  echo "out of memory: skipped in the sanitizer build (AddressSanitizer cannot start under ulimit -v)"
else
  limit=100000  # KiB
  script_run bash -c "ulimit -v $limit && exec \"\$0\" -fhalf_adder" "$build/gatesim" \
    >/dev/null 2>run.err </dev/null
  expect "gatesim, half adder under ulimit -v $limit" 0 "Simulating half_adder.txt."
  script_run bash -c "ulimit -v $limit && exec \"\$0\" -fchain" "$build/gatesim" \
    >/dev/null 2>run.err </dev/null
  expect "gatesim, two million inverters under ulimit -v $limit" 1 "Error:  out of memory."

  # The DAG's report on one thread without a limit, then on eight under
  # each limit (the settled evaluation, which would take no threads, off),
  # read ahead as a big description is.
  script_run env GATESIM_THREADS=1 GATESIM_SETTLED=0 "$build/gatesim" -fdag >dag.one 2>run.err </dev/null
  expect "gatesim, the DAG on one thread" 0 "Simulating dag.txt."
  for limit in 40000 60000 100000 200000 400000; do
    script_run bash -c "ulimit -v $limit && GATESIM_THREADS=8 GATESIM_SETTLED=0 GATESIM_READ_PIECE=65536 exec \"\$0\" -fdag" \
      "$build/gatesim" >dag.eight 2>run.err </dev/null
    expect "gatesim, the DAG on eight threads under ulimit -v $limit" 0 "Simulating dag.txt."
    if [ "$run_status" -eq 0 ] && ! cmp -s dag.one dag.eight; then
      echo "gatesim, the DAG on eight threads under ulimit -v $limit: FAILED: another report than on one thread"
      failed+=("the DAG under ulimit -v $limit")
    fi
  done
  script_run bash -c "ulimit -v 40000 && GATESIM_THREADS=1 GATESIM_SETTLED=0 exec \"\$0\" -fdag" \
    "$build/gatesim" >/dev/null 2>run.err </dev/null
  expect "gatesim, the DAG on one thread under ulimit -v 40000" 0 "Simulating dag.txt."
fi

# Colour. The codes go to standard output, so they are looked for there
# (and in standard error, where none may go either).
escape=$'\e'
# colours NAME WANTED: WANTED is yes when the run's output (out) must hold the
# banner's green and the reset, no when it must hold no escape byte.
colours() {
  local name=$1 wanted=$2
  if [ "$run_status" -ne 0 ]; then
    echo "$name: FAILED: $(script_failure_text gatesim "$run_status" run.err)"
    failed+=("$name")
  elif [ "$wanted" = yes ] && ! { grep -qF "${escape}[92m" out && grep -qF "${escape}[0m" out; }; then
    echo "$name: FAILED: no colour codes on the terminal"
    failed+=("$name")
  elif [ "$wanted" = no ] && grep -qF "$escape" out run.err; then
    echo "$name: FAILED: an escape byte was written"
    failed+=("$name")
  else
    echo "$name: ok"
  fi
}
: >run.err
# shellcheck disable=SC2016  # $0 is the inner shell's
script_run env -u NO_COLOR TERM=xterm bash -c 'set -o pipefail; "$0" -fhalf_adder 2>&1 | cat' \
  "$build/gatesim" >out </dev/null
colours "colour, on a pipe" no
if command -v script >/dev/null 2>&1; then
  # script(1) runs the command on a pseudo-terminal and copies what it
  # writes; the terminal joins standard output and standard error.
  for setting in "TERM=xterm:yes" "NO_COLOR=:yes" "NO_COLOR=1:no" "TERM=dumb:no"; do
    script_run script -qec "env -u NO_COLOR TERM=xterm ${setting%:*} '$build/gatesim' -fhalf_adder" \
      /dev/null >out 2>run.err </dev/null
    colours "colour, on a terminal with ${setting%:*}" "${setting#*:}"
  done
elif script_in_ci; then
  failed+=("colour on a terminal: script (util-linux) is not installed, and CI=true")
else
  echo "colour on a terminal: skipped: script (util-linux) is not installed"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "check_run_conditions: ${#failed[@]} failed"
  exit 1
fi
echo "check_run_conditions: every case holds"
