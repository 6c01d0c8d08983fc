#!/usr/bin/env bash
# compare_builds.sh OLD_BINARY NEW_BINARY [COUNT] [SEED]
#
# Generates COUNT random test cases (default 2000) from SEED (default 1) with
# make_cases, runs both builds of gatesim in every case folder and compares
# their standard output, standard error and exit status byte for byte.
# Prints each differing case's folder (kept for inspection, with both runs'
# outputs) and a short diff, then a summary line of what the old build did.
# Exits 0 when every case is the same, 1 when any differs, 2 on bad usage.
#
# Environment:
#   MAKE_CASES    an already built make_cases (otherwise it is compiled here)
#   JOBS          runs in parallel (default: the number of cores)
#   TIME_LIMIT    CPU seconds for one run (default 20); a run stopped by it,
#                 or by any other signal (a crash), counts as a difference,
#                 even when both builds are stopped alike.
#                 (A limit on CPU time costs no process of its own; starting
#                 processes is most of this script's time.) A batch of cases
#                 that takes longer than BATCH_SIZE runs of TIME_LIMIT each
#                 plus a minute, as when a run waits without using the
#                 processor, is stopped, and its unfinished cases count as
#                 differences too.
#   MEMORY_LIMIT  virtual memory for one run, in KiB (default 4194304, 4 GiB);
#                 "unlimited" for builds with AddressSanitizer
#   WORK_DIR      an empty or new folder for the cases (default: a new
#                 temporary folder, removed when every case is the same)
#   KEEP_ALL      1 keeps the folders of the cases that are the same, too
#   OLD_ENV, NEW_ENV  NAME=VALUE words set in the environment of the old or
#                 the new build's runs, e.g. NEW_ENV="GATESIM_THREADS=4
#                 GATESIM_WAVES_FROM=1" to compare the threads with the loop
#                 on the same binary
set -euo pipefail

usage() {
  echo "usage: $0 OLD_BINARY NEW_BINARY [COUNT] [SEED]" >&2
  exit 2
}

# Runs both binaries in each case folder given as an argument: standard input
# from /dev/null, argv[0] "gatesim", the arguments from the folder's args
# file. For case NAME and each binary, leaves NAME.stdout, NAME.stderr and
# NAME.status in $RUNS/old or $RUNS/new.
# shellcheck disable=SC2317  # called through xargs
run_cases() {
  local dir name line which binary status settings
  local -a args
  for dir in "$@"; do
    name=${dir##*/}
    args=()
    while IFS= read -r line || [ -n "$line" ]; do
      args+=("$line")
    done <"$dir/args"
    for which in old new; do
      binary=$OLD
      settings=$OLD_ENV
      if [ "$which" = new ]; then
        binary=$NEW
        settings=$NEW_ENV
      fi
      status=0
      # (The outer redirection takes the shell's own note of a killed run.)
      # shellcheck disable=SC2086  # the settings are words
      { (cd "$dir" && for setting in $settings; do export "${setting?}"; done &&
          ulimit -t "$TIME_LIMIT" -c 0 -v "$MEMORY_LIMIT" &&
          exec -a gatesim "$binary" "${args[@]}") \
          </dev/null >"$RUNS/$which/$name.stdout" 2>"$RUNS/$which/$name.stderr" ||
          status=$?; } 2>/dev/null
      echo "$status" >"$RUNS/$which/$name.status"
    done
  done
}

if [ $# -lt 2 ] || [ $# -gt 4 ]; then usage; fi
OLD=$1
NEW=$2
COUNT=${3:-2000}
SEED=${4:-1}
[[ $COUNT =~ ^[0-9]+$ ]] || usage
[[ $SEED =~ ^[0-9]+$ ]] || usage
for binary in "$OLD" "$NEW"; do
  if [ ! -f "$binary" ] || [ ! -x "$binary" ]; then
    echo "$0: $binary is not an executable file" >&2
    exit 2
  fi
done
JOBS=${JOBS:-$(nproc)}
TIME_LIMIT=${TIME_LIMIT:-20}
MEMORY_LIMIT=${MEMORY_LIMIT:-4194304}
KEEP_ALL=${KEEP_ALL:-0}
OLD_ENV=${OLD_ENV:-}
NEW_ENV=${NEW_ENV:-}
BATCH_SIZE=8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Run copies, so that rebuilding a binary during the run does not disturb it.
mkdir "$scratch/bin-old" "$scratch/bin-new"
cp "$OLD" "$scratch/bin-old/gatesim"
cp "$NEW" "$scratch/bin-new/gatesim"
OLD=$scratch/bin-old/gatesim
NEW=$scratch/bin-new/gatesim

if [ -n "${MAKE_CASES:-}" ]; then
  make_cases=$MAKE_CASES
else
  make_cases=$scratch/make_cases
  c++ -std=c++20 -O2 -Wall -Wextra -o "$make_cases" "$here/make_cases.cpp"
fi

if [ -n "${WORK_DIR:-}" ]; then
  mkdir -p "$WORK_DIR"
  cases=$(realpath "$WORK_DIR")
  if [ -n "$(ls -A "$cases")" ]; then
    echo "$0: $cases is not empty" >&2
    exit 2
  fi
else
  cases=$(mktemp -d "${TMPDIR:-/tmp}/gatesim-compare.XXXXXX")
fi
"$make_cases" "$cases" "$COUNT" "$SEED"

RUNS=$scratch/runs
mkdir -p "$RUNS/old" "$RUNS/new"
export OLD NEW TIME_LIMIT MEMORY_LIMIT RUNS OLD_ENV NEW_ENV
export -f run_cases
batch_limit=$((BATCH_SIZE * 2 * TIME_LIMIT + 60))
for ((i = 0; i < COUNT; i++)); do
  printf '%s/%06d\0' "$cases" "$i"
done |
  xargs -0 -n "$BATCH_SIZE" -P "$JOBS" \
    timeout --kill-after=10 "$batch_limit" bash -c 'set -euo pipefail; run_cases "$@"' run_cases ||
  echo "$0: some batches of cases did not finish; their cases count as different" >&2

# The cases whose runs differ: from one recursive comparison of all outputs;
# those that lack a run; and those where either run was stopped, even if the
# two stopped alike.
set +e
diff -rq "$RUNS/old" "$RUNS/new" >"$scratch/diff-rq"
diff_status=$?
set -e
if [ "$diff_status" -gt 1 ]; then
  echo "$0: comparing the outputs failed" >&2
  exit 2
fi
{
  sed -nE 's/.*([0-9]{6})\.(stdout|stderr|status) differ$/\1/p; s/^Only in .*: ([0-9]{6})\.[a-z]+$/\1/p' \
    "$scratch/diff-rq"
  for ((i = 0; i < COUNT; i++)); do
    printf -v name '%06d' "$i"
    if [ ! -f "$RUNS/old/$name.status" ] || [ ! -f "$RUNS/new/$name.status" ]; then
      echo "$name"
    fi
  done
  find "$RUNS" -name '*.status' -exec grep -lxE '1(29|[3-9][0-9])|2[0-9][0-9]' {} + |
    sed -E 's/.*([0-9]{6})\.status$/\1/' || true
} | LC_ALL=C sort -u >"$scratch/differ"

# What the old build did in each case: one line per fact found.
# shellcheck disable=SC2016  # an awk program
find "$RUNS/old" -type f -print0 | xargs -0 -r awk '
  FNR == 1 { name = FILENAME; sub(/.*\//, "", name); kind = name; sub(/\..*/, "", name); sub(/.*\./, "", kind) }
  kind == "status" { print name, "status", $0; nextfile }
  kind == "stderr" {
    if (index($0, "CAUTION ... using mode 1")) print name, "mode1"
    if (index($0, "zero-delay loop")) print name, "loop"
    if (index($0, "runaway events")) print name, "runaway"
    if (index($0, "Error reading circuit description file")) print name, "reader"
  }
  # A detailed trace line ("NAME: " and one character per time unit) that
  # shows a time unit which held several values.
  kind == "stdout" && /^ *[^ ]+: [-_x,;.w:^~M*Xvm?]*[,;.w:^~M*Xvm?][-_x,;.w:^~M*Xvm?]*$/ {
    print name, "multi"
    nextfile
  }
' >"$scratch/facts"

# Each differing case: its folder, with both runs' outputs moved into it, and
# a short diff.
while read -r name; do
  dir=$cases/$name
  echo "== $dir (arguments: $(paste -sd ' ' "$dir/args"))"
  for which in old new; do
    for stream in stdout stderr status; do
      if [ -f "$RUNS/$which/$name.$stream" ]; then
        mv "$RUNS/$which/$name.$stream" "$dir/$which.$stream"
      fi
    done
    if [ ! -f "$dir/$which.status" ]; then
      echo "the $which binary did not finish: its batch of cases was stopped after ${batch_limit}s"
    elif [ "$(<"$dir/$which.status")" = 137 ]; then
      echo "the $which binary was stopped after ${TIME_LIMIT}s of CPU time"
    elif [ "$(<"$dir/$which.status")" -gt 128 ]; then
      echo "the $which binary was $(script_status_text "$(<"$dir/$which.status")")"
    fi
  done
  if [ -f "$dir/old.status" ] && [ -f "$dir/new.status" ]; then
    if ! cmp -s "$dir/old.status" "$dir/new.status"; then
      echo "exit status: old $(<"$dir/old.status"), new $(<"$dir/new.status")"
    fi
    for stream in stdout stderr; do
      if ! cmp -s "$dir/old.$stream" "$dir/new.$stream"; then
        echo "$stream differs (< old, > new):"
        diff -a "$dir/old.$stream" "$dir/new.$stream" | head -n 12 || true
      fi
    done
  fi
done <"$scratch/differ"

differ=$(wc -l <"$scratch/differ")
awk -v count="$COUNT" -v differ="$differ" '
  $2 == "status" { if ($3 == 0) exit0++; else if ($3 == 1) exit1++; else other++; next }
  !seen[$1 " " $2]++ { n[$2]++ }
  END {
    printf "%d cases: %d same, %d differ (mode 0: %d, mode 1: %d; exit 0: %d, exit 1: %d, other: %d; ",
      count, count - differ, differ, count - n["mode1"], n["mode1"], exit0, exit1, other
    printf "stopped by a loop: %d; runaway events: %d; reader errors: %d; multi-value time units: %d)\n",
      n["loop"], n["runaway"], n["reader"], n["multi"]
  }' "$scratch/facts"

if [ "$differ" -gt 0 ]; then
  if [ "$KEEP_ALL" != 1 ]; then
    # Keep only the folders of the cases that differ.
    for ((i = 0; i < COUNT; i++)); do printf '%06d\n' "$i"; done |
      LC_ALL=C comm -23 - "$scratch/differ" | (cd "$cases" && xargs -r rm -rf)
  fi
  echo "the cases that differ are kept in $cases"
  exit 1
fi
[ -n "${WORK_DIR:-}" ] || [ "$KEEP_ALL" = 1 ] || rm -rf "$cases"
exit 0
