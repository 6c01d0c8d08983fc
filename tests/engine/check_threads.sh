#!/usr/bin/env bash
# check_threads.sh BUILD_DIR [COUNT]
#
# gatesim gives the same output, byte for byte, whether big waves of events
# go to threads or not:
#  1. on COUNT generated cases (default 400) for each of 2, 4 and 8 threads,
#     with every wave handed to the threads (GATESIM_WAVES_FROM=1), against
#     the same binary on one thread: both modes, the event list, every print
#     flag, zero-delay loops and runaway events are among them;
#  2. on big generated circuits, where the threads are used as they are by
#     default: random DAGs with and without zero delays and a multiplier, in
#     both modes, with the event list and without.
set -euo pipefail
SCRIPT_NAME=engine.threads
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [COUNT]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
count=${2:-400}
script_need_programs "$build" gatesim
script_need_programs "$build/bench" make_workload
script_need_programs "$build/tests" make_cases

failed=0
for threads in 2 4 8; do
  if ! MAKE_CASES=$build/tests/make_cases JOBS=${JOBS:-4} \
    NEW_ENV="GATESIM_THREADS=$threads GATESIM_WAVES_FROM=1" OLD_ENV="GATESIM_THREADS=1" \
    bash "$here/../compare/compare_builds.sh" "$build/gatesim" "$build/gatesim" "$count" "$threads" \
    >"${TMPDIR:-/tmp}/check_threads.$$.log" 2>&1; then
    echo "$SCRIPT_NAME: generated cases differ at $threads threads:" >&2
    tail -n 40 "${TMPDIR:-/tmp}/check_threads.$$.log" >&2
    failed=1
  else
    echo "$SCRIPT_NAME: $threads threads: $(tail -n 1 "${TMPDIR:-/tmp}/check_threads.$$.log")"
  fi
  rm -f "${TMPDIR:-/tmp}/check_threads.$$.log"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_workload" dag dag 120000 0 3 >/dev/null
"$build/bench/make_workload" dag zero 120000 0.75 4 >/dev/null
"$build/bench/make_workload" multiplier mul 200 5 >/dev/null
# runs NAME THREADS ARGS...: gatesim's output, error and status in NAME.THREADS.*
run() {
  local name=$1 threads=$2 status=0
  shift 2
  GATESIM_THREADS=$threads "$build/gatesim" "$@" >"$name.$threads.out" 2>"$name.$threads.err" </dev/null ||
    status=$?
  echo "$status" >"$name.$threads.status"
  if [ "$status" -ge 124 ]; then
    script_failure_text "$SCRIPT_NAME: gatesim $* on $threads threads" "$status" "$name.$threads.err" >&2
    failed=1
  fi
}
for circuit in dag zero mul; do
  for args in "-m0" "-m1" "-m0 -p1" "-m1 -p3"; do
    name="$circuit${args// /}"
    # shellcheck disable=SC2086  # the arguments are words
    run "$name" 1 -f"$circuit" $args
    for threads in 2 4 8; do
      # shellcheck disable=SC2086
      run "$name" "$threads" -f"$circuit" $args
      for stream in out err status; do
        if ! cmp -s "$name.1.$stream" "$name.$threads.$stream"; then
          echo "$SCRIPT_NAME: gatesim -f$circuit $args: standard $stream differs on $threads threads" >&2
          failed=1
        fi
      done
    done
  done
done
if [ "$failed" = 0 ]; then echo "$SCRIPT_NAME: big circuits: the same on 1, 2, 4 and 8 threads"; fi
exit "$failed"
