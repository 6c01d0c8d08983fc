#!/usr/bin/env bash
# Runs gatesim in one golden case folder and compares its standard output,
# standard error and exit status with the case's expected ones, byte for byte.
#
# A case folder holds the test files, and:
#   args    the arguments, one per line (an empty file for none)
#   stdin   optional; standard input (otherwise none)
#   stdout  the expected standard output (a missing file means empty)
#   stderr  the expected standard error (a missing file means empty)
#   status  the expected exit status (a missing file means 0)
# The program runs with the invocation name "gatesim".
#
# With GOLDEN_UPDATE=1 the expected files are rewritten from this run
# instead; review the change before committing it.
set -u
binary=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
while IFS= read -r line || [ -n "$line" ]; do
  args+=("$line")
done <"$case_dir/args"
input=/dev/null
[ -f "$case_dir/stdin" ] && input=$case_dir/stdin

(cd "$case_dir" && exec -a gatesim "$binary" "${args[@]}") \
  <"$input" >"$work/stdout" 2>"$work/stderr"
status=$?

if [ "${GOLDEN_UPDATE:-0}" = 1 ]; then
  for stream in stdout stderr; do
    if [ -s "$work/$stream" ]; then cp "$work/$stream" "$case_dir/$stream"; else rm -f "$case_dir/$stream"; fi
  done
  if [ "$status" = 0 ]; then rm -f "$case_dir/status"; else echo "$status" >"$case_dir/status"; fi
  exit 0
fi

failed=0
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(tr -d '[:space:]' <"$case_dir/status")
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
for stream in stdout stderr; do
  expected=$case_dir/$stream
  [ -f "$expected" ] || expected=/dev/null
  if ! cmp -s "$expected" "$work/$stream"; then
    echo "$stream differs (expected, then actual):"
    diff "$expected" "$work/$stream" | head -n 60
    failed=1
  fi
done
exit $failed
