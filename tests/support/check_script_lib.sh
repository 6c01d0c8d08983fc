#!/usr/bin/env bash
# Checks the rule of script_lib.sh on stand-ins: which statuses of ours are a
# skip (gatesim's own stop, the same status) and which a failure, how a
# status reads, and that script_run keeps a crash's status under set -e.
set -euo pipefail
# shellcheck source=SCRIPTDIR/script_lib.sh
. "$(dirname "$0")/script_lib.sh"
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected '$2', got '$3'"
    failed=1
  fi
}

# status of ours, gatesim's status on the case: stop (a skip) or failure.
while read -r status reference verdict; do
  actual=failure
  if script_ordinary_stop "$status" "$reference"; then actual=stop; fi
  check "status $status where gatesim gives $reference" "$verdict" "$actual"
done <<'TABLE'
1 1 stop
2 2 stop
1 0 failure
0 0 failure
2 1 failure
139 139 failure
134 1 failure
124 124 failure
127 127 failure
TABLE

script_run bash -c 'kill -SEGV $$'
check "status of a crash" 139 "$run_status"
check "a crash in words" "killed by signal 11 (SIGSEGV)" "$(script_status_text "$run_status")"
script_run bash -c 'echo "Error:  t.txt:3: bad" >&2; exit 1' 2>"${TMPDIR:-/tmp}/script_lib.$$"
check "an exit in words, with its message" "gatesim: exit status 1: Error:  t.txt:3: bad" \
  "$(script_failure_text gatesim "$run_status" "${TMPDIR:-/tmp}/script_lib.$$")"
rm -f "${TMPDIR:-/tmp}/script_lib.$$"
script_run /nonexistent/program 2>/dev/null
check "a program that is not there" "could not be run (status 127)" "$(script_status_text "$run_status")"
# A skip passes, except under CI=true, where it fails.
for ci in "" true; do
  skip_status=0
  note=$(CI=$ci script_skip_unless bash no-such-tool-here) || skip_status=$?
  if [ "$ci" = true ]; then
    expected="check_script_lib: FAILED: would be skipped, but CI=true: no-such-tool-here is not installed, status 1"
  else
    expected="check_script_lib: skipped: no-such-tool-here is not installed, status 0"
  fi
  check "a skip note (CI=$ci)" "$expected" "$note, status $skip_status"
done
exit $failed
