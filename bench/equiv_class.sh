#!/usr/bin/env bash
# Equivalence for a class: 1,000 submissions of a random 1,000-gate circuit
# with 20 inputs compared with the reference on every one of the 2^20 input
# vectors (gatesim-check --equiv), on 1 and on 4 jobs; a tenth of them have
# one gate of another kind, so that they differ. The peer, timed in the same
# run: grading the same class against a table of 61 rows recorded from the
# reference (gatesim-check --stimulus ... with a simulation each).
#   usage: bash bench/equiv_class.sh [-b BUILD] [-n SUBMISSIONS] [-r RUNS]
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

"$build/bench/make_workload" dag reference 1000 0.25 1 >/dev/null
"$build/gatesim-check" --record --every 1 reference >expected.txt
mkdir class
for i in $(seq 1 "$count"); do
  if [ $((i % 10)) = 0 ]; then
    # The (i mod 50)-th AND gate from the end becomes an OR.
    tac reference.txt | awk -v n=$((i % 50)) '$1 == "AND" && k++ == n { $1 = "OR" } { print }' | tac \
      >"class/s$i.txt"
  else
    cp reference.txt "class/s$i.txt"
  fi
done
echo "$count submissions of a $(grep -c -e '^AND' -e '^OR' -e '^XOR' -e '^NAND' -e '^NOR' -e '^XNOR' -e '^NOT' reference.txt)-gate circuit" \
     "with $(grep -c '^INPUT' reference.txt) inputs and $(grep -c '^OUTPUT' reference.txt) outputs"

# median COMMAND...: the median wall time of RUNS runs, in seconds.
median() {
  local times=() start end
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s.%N)
    "$@" >last.txt || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}
echo "what                         jobs  seconds  ratio to the table  last line"
for jobs in 1 4; do
  table=$(median "$build/gatesim-check" -q -j "$jobs" --stimulus reference_v.txt expected.txt class/*.txt)
  table_line=$(tail -n 1 last.txt)
  equiv=$(median "$build/gatesim-check" -q -j "$jobs" --equiv reference.txt class/*.txt)
  printf '%-28s %4d  %7.2f  %18s  %s\n' "table of 61 rows" "$jobs" "$table" "1.00x" "$table_line"
  printf '%-28s %4d  %7.2f  %17.2fx  %s\n' "--equiv, 2^20 vectors each" "$jobs" "$equiv" \
    "$(echo "$equiv / $table" | bc -l)" "$(tail -n 1 last.txt)"
done
