#!/usr/bin/env bash
# compare_builds.sh OLD_BINARY NEW_BINARY [COUNT] [SEED]
#
# Generates COUNT random test cases (default 2000) from SEED (default 1) with
# make_cases, runs both builds of gatesim in every case folder and compares
# their standard output, standard error and exit status byte for byte.
# Prints each differing case's folder (kept for inspection) with a short diff,
# then a summary line. Exits 0 when every case is the same, 1 otherwise.
#
# Environment:
#   MAKE_CASES  an already built make_cases (otherwise it is compiled here)
#   JOBS        parallel runs (default: the number of cores)
#   TIME_LIMIT  seconds allowed for one run (default 20); a run that takes
#               longer counts as a difference
#   WORK_DIR    where to put the cases: an empty or new folder (default: a
#               new temporary folder, removed when every case is the same)
#   KEEP_ALL    1 keeps the folders of the cases that are the same, too
set -euo pipefail

usage() {
  echo "usage: $0 OLD_BINARY NEW_BINARY [COUNT] [SEED]" >&2
  exit 2
}

# Runs one binary in one case folder: standard input from /dev/null, argv[0]
# "gatesim", the arguments from the folder's args file. Leaves PREFIX.stdout
# and PREFIX.stderr in the folder and the exit status in the variable
# PREFIX_status.
run_binary() {
  local binary=$1 dir=$2 prefix=$3
  local -a args=()
  local line status=0
  while IFS= read -r line || [ -n "$line" ]; do
    args+=("$line")
  done <"$dir/args"
  timeout --kill-after=5 "$TIME_LIMIT" \
    bash -c 'cd "$0" && exec -a gatesim "$@"' "$dir" "$binary" "${args[@]}" \
    </dev/null >"$dir/$prefix.stdout" 2>"$dir/$prefix.stderr" || status=$?
  printf -v "${prefix}_status" '%s' "$status"
}

# Runs both binaries in one case folder and writes RESULTS/NAME, one line:
#   NAME same|differ STATUS MODE1 LOOP RUNAWAY READER MULTI TIMEOUT
# with the figures taken from the old binary's run (0 or 1 each, but the
# exit status). Both runs' outputs stay in the folder, and a short account
# of the differences in DIR/diff.
compare_case() {
  local dir=$1 name=${1##*/} old_status new_status differ=0 timed_out=0 which stream
  run_binary "$OLD" "$dir" old
  run_binary "$NEW" "$dir" new
  {
    for which in "old $old_status" "new $new_status"; do
      if [ "${which#* }" = 124 ] || [ "${which#* }" = 137 ]; then
        echo "the ${which% *} binary timed out after ${TIME_LIMIT}s"
        timed_out=1
      fi
    done
    if [ "$old_status" != "$new_status" ]; then
      echo "exit status: old $old_status, new $new_status"
    fi
    for stream in stdout stderr; do
      if ! cmp -s "$dir/old.$stream" "$dir/new.$stream"; then
        echo "$stream differs (< old, > new):"
        diff "$dir/old.$stream" "$dir/new.$stream" | head -n 12 || true
      fi
    done
  } >"$dir/diff"
  [ -s "$dir/diff" ] && differ=1

  local verdict=same
  [ "$differ" = 1 ] && verdict=differ
  # What the old run did: the mode it announced, how it stopped, and whether
  # a detailed trace line ("NAME: " and one character per time unit) shows a
  # time unit that held several values.
  awk -v name="$name" -v verdict="$verdict" -v status="$old_status" -v timed_out="$timed_out" '
    FILENAME == ARGV[1] {
      if (index($0, "CAUTION ... using mode 1")) mode1 = 1
      if (index($0, "zero-delay loop")) loop = 1
      if (index($0, "runaway events")) runaway = 1
      if (index($0, "Error reading circuit description file")) reader = 1
    }
    FILENAME == ARGV[2] && !multi && /^ *[^ ]+: [-_x,;.w:^~M*Xvm?]*[,;.w:^~M*Xvm?][-_x,;.w:^~M*Xvm?]*$/ { multi = 1 }
    END {
      printf "%s %s %s %d %d %d %d %d %d\n", name, verdict, status, mode1, loop, runaway, reader,
        multi, timed_out
    }
  ' "$dir/old.stderr" "$dir/old.stdout" >"$RESULTS/$name"
}

# Compares the cases named as arguments, one after the other.
compare_cases() {
  local dir
  for dir in "$@"; do compare_case "$dir"; done
}

[ $# -ge 2 ] && [ $# -le 4 ] || usage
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
KEEP_ALL=${KEEP_ALL:-0}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Run copies, so that rebuilding a binary during the run does not disturb it.
mkdir "$scratch/old" "$scratch/new"
cp "$OLD" "$scratch/old/gatesim"
cp "$NEW" "$scratch/new/gatesim"
OLD=$scratch/old/gatesim
NEW=$scratch/new/gatesim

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

RESULTS=$scratch/results
mkdir "$RESULTS"
export OLD NEW TIME_LIMIT RESULTS KEEP_ALL
export -f run_binary compare_case compare_cases
find "$cases" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9][0-9][0-9][0-9]' -print0 |
  sort -z |
  xargs -0 -n 16 -P "$JOBS" bash -c 'set -euo pipefail; compare_cases "$@"' compare_cases ||
  echo "$0: some comparisons failed; their cases count as different" >&2

# One line per case in order; a case without a result counts as different.
find "$RESULTS" -type f -exec cat {} + | sort >"$scratch/results.txt"
awk -v count="$COUNT" '
  { seen[$1] = 1; print }
  END { for (i = 0; i < count; i++) { n = sprintf("%06d", i); if (!(n in seen)) print n, "missing - 0 0 0 0 0 0" } }
' "$scratch/results.txt" | sort >"$scratch/all.txt"

while read -r name verdict _; do
  [ "$verdict" = same ] && continue
  echo "== $cases/$name"
  if [ -s "$cases/$name/diff" ]; then
    cat "$cases/$name/diff"
  else
    echo "no result: the comparison itself failed"
  fi
done <"$scratch/all.txt"

awk -v count="$COUNT" '
  { same += $2 == "same"
    if ($3 == 0) exit0++; else if ($3 == 1) exit1++; else other++
    mode1 += $4; loop += $5; runaway += $6; reader += $7; multi += $8; timeouts += $9 }
  END {
    printf "%d cases: %d same, %d differ (mode 0: %d, mode 1: %d; exit 0: %d, exit 1: %d, other: %d; ",
      count, same, count - same, count - mode1, mode1, exit0, exit1, other
    printf "stopped by a loop: %d; runaway events: %d; reader errors: %d; ", loop, runaway, reader
    printf "multi-value time units: %d; timed out: %d)\n", multi, timeouts
  }' "$scratch/all.txt"

if grep -qv ' same ' "$scratch/all.txt"; then
  if [ "$KEEP_ALL" != 1 ]; then
    awk '$2 == "same" { print $1 }' "$scratch/all.txt" | (cd "$cases" && xargs -r rm -rf)
  fi
  echo "the cases that differ are kept in $cases"
  exit 1
fi
[ -n "${WORK_DIR:-}" ] || [ "$KEEP_ALL" = 1 ] || rm -rf "$cases"
exit 0
