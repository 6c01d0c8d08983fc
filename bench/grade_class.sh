#!/usr/bin/env bash
# Grades a class: 1,000 submissions of a 100-gate circuit against one
# reference table, with 1, 2, 4 and 8 jobs, and prints the wall time of each
# (the median of a few runs) and the speed-up over one job.
#   usage: bash bench/grade_class.sh [-b BUILD] [-n SUBMISSIONS] [-r RUNS]
set -euo pipefail
build=build
count=1000
runs=3
while getopts "b:n:r:" option; do
  case $option in
    b) build=$OPTARG ;;
    n) count=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD] [-n SUBMISSIONS] [-r RUNS]" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The reference: a random 100-gate circuit and its stimulus; its table at
# every time unit of the run.
"$build/bench/make_workload" dag reference 100 0.25 1 >/dev/null
"$build/gatesim-check" --record --every 1 reference >expected.txt
# The submissions: every tenth has one gate's delay changed, so that some
# checks fail.
mkdir class
for i in $(seq 1 "$count"); do
  if [ $((i % 10)) = 0 ]; then
    awk -v n="$i" 'NR == 10 + n % 50 && $1 != "INPUT" && $1 != "OUTPUT" { $2 = $2 + 1 } { print }' \
      reference.txt >"class/s$i.txt"
  else
    cp reference.txt "class/s$i.txt"
  fi
done
echo "$count submissions of a $(grep -cv -e '^INPUT' -e '^OUTPUT' -e '^CIRCUIT' reference.txt)-gate circuit," \
     "$(($(wc -l <expected.txt) - 2)) rows of $(($(head -2 expected.txt | tail -1 | wc -w) - 1)) columns"
echo "jobs  seconds  speed-up  last line"
base=""
for jobs in 1 2 4 8; do
  times=()
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s.%N)
    last=$("$build/gatesim-check" -q -j "$jobs" --stimulus reference_v.txt expected.txt class/*.txt | tail -1) || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  [ -n "$base" ] || base=$median
  printf '%4d  %7.2f  %7.2fx  %s\n' "$jobs" "$median" "$(echo "$base / $median" | bc -l)" "$last"
done
