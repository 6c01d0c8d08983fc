#!/usr/bin/env bash
# Runs gatesim in one golden case folder and compares its standard output,
# standard error and exit status with the case's expected ones, byte for byte.
#
# A case folder holds the test files, and:
#   program optional; the program to run instead of gatesim, one of the
#           companion programs that sit next to the gatesim binary
#   args    the arguments, one per line (an empty file for none)
#   stdin   optional; standard input (otherwise none)
#   stdout  the expected standard output (a missing file means empty)
#   stderr  the expected standard error (a missing file means empty)
#   status  the expected exit status (a missing file means 0)
#   make.sh optional; writes test files too big to keep in the case (run in
#           a copy of the folder, which the program then runs in; it finds
#           the folder of all cases as $GOLDEN_ROOT, for files that several
#           cases share)
#   files   optional; names of files the run writes, one per line, whose
#           expected contents are kept as expected.NAME
#   env     optional; NAME=VALUE lines set in the program's environment
#           (SOURCE_DATE_EPOCH is 0 unless env sets it)
# The program runs with its own name as its invocation name.
#
# With GOLDEN_UPDATE=1 the expected files are rewritten from this run
# instead; review the change before committing it.
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 BINARY CASE_FOLDER" >&2
  exit 2
fi
# The binary runs inside the case folder: make its path absolute first.
binary=$1
case "$binary" in
  /*) ;;
  */*) binary=$PWD/$binary ;;
  *) binary=$(command -v "$binary" || echo "$PWD/$binary") ;;
esac
case_dir=$2
if [ ! -f "$binary" ] || [ ! -x "$binary" ]; then
  echo "$0: cannot run $1" >&2
  exit 2
fi
program=gatesim
if [ -f "$case_dir/program" ]; then
  program=$(tr -d '[:space:]' <"$case_dir/program")
  binary=$(dirname "$binary")/$program
  if [ ! -x "$binary" ]; then
    echo "$0: cannot run $binary" >&2
    exit 2
  fi
fi
if [ ! -f "$case_dir/args" ]; then
  echo "$0: $case_dir has no args file" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
while IFS= read -r line || [ -n "$line" ]; do
  args+=("$line")
done <"$case_dir/args"
input=/dev/null
[ -f "$case_dir/stdin" ] && input=$case_dir/stdin

run_dir=$case_dir
# A case that writes files, or makes its own, runs in a copy of its folder.
if [ -f "$case_dir/make.sh" ] || [ -f "$case_dir/files" ]; then
  run_dir=$work/case
  cp -R "$case_dir" "$run_dir"
fi
if [ -f "$case_dir/make.sh" ]; then
  golden_root=$(cd "$case_dir/.." && pwd)
  if ! (cd "$run_dir" && GOLDEN_ROOT=$golden_root bash make.sh); then
    echo "$0: $case_dir/make.sh failed" >&2
    exit 2
  fi
fi
# A fixed date, for the files that carry one, unless the case sets its own.
environment=(SOURCE_DATE_EPOCH=0)
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] && environment+=("$line")
  done <"$case_dir/env"
fi
(cd "$run_dir" && export "${environment[@]}" && exec -a "$program" "$binary" "${args[@]}") \
  <"$input" >"$work/stdout" 2>"$work/stderr"
status=$?

if [ "${GOLDEN_UPDATE:-0}" = 1 ]; then
  # A status of 126 or 127 is the shell failing to run the binary, not a
  # result: refuse to write it into the case.
  if [ "$status" = 126 ] || [ "$status" = 127 ]; then
    echo "$0: $1 could not be run (status $status); $case_dir is left as it was" >&2
    exit 2
  fi
  for stream in stdout stderr; do
    if [ -s "$work/$stream" ]; then cp "$work/$stream" "$case_dir/$stream"; else rm -f "$case_dir/$stream"; fi
  done
  if [ "$status" = 0 ]; then rm -f "$case_dir/status"; else echo "$status" >"$case_dir/status"; fi
  if [ -f "$case_dir/files" ]; then
    while IFS= read -r name || [ -n "$name" ]; do
      [ -n "$name" ] || continue
      if [ -f "$run_dir/$name" ]; then cp "$run_dir/$name" "$case_dir/expected.$name"; else rm -f "$case_dir/expected.$name"; fi
    done <"$case_dir/files"
  fi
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
if [ -f "$case_dir/files" ]; then
  while IFS= read -r name || [ -n "$name" ]; do
    [ -n "$name" ] || continue
    if [ -f "$case_dir/expected.$name" ]; then
      if [ ! -f "$run_dir/$name" ]; then
        echo "$name was not written"
        failed=1
      elif ! cmp -s "$case_dir/expected.$name" "$run_dir/$name"; then
        echo "$name differs (expected, then actual):"
        diff "$case_dir/expected.$name" "$run_dir/$name" | head -n 60
        failed=1
      fi
    elif [ -e "$run_dir/$name" ]; then
      echo "$name was written, but no file was expected"
      failed=1
    fi
  done <"$case_dir/files"
fi
exit $failed
