#!/usr/bin/env bash
# A table that gatesim-check --record writes from a circuit passes against
# that circuit: on the examples and on generated cases (those that read
# without error and run to the end), with rows at every time unit, at the
# settled ones, in the case's mode.
#   usage: record_roundtrip.sh BUILD [COUNT] [SEED]
set -u
build=$(cd "$1" && pwd)
count=${2:-300}
seed=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
check=$build/gatesim-check
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
c++ -std=c++20 -O2 -o "$scratch/make_cases" "$here/../compare/make_cases.cpp" || exit 2
"$scratch/make_cases" "$scratch/cases" "$count" "$seed" || exit 2
for example in "$here"/../../examples/*_v.txt; do
  name=$(basename "$example" _v.txt)
  mkdir -p "$scratch/cases/example_$name"
  cp "$here/../../examples/$name.txt" "$scratch/cases/example_$name/t.txt"
  cp "$example" "$scratch/cases/example_$name/t_v.txt"
  echo "-m0" >"$scratch/cases/example_$name/args"
done

failed=0
checked=0
for dir in "$scratch"/cases/*/; do
  mode=0
  grep -qx -- '-m1' "$dir/args" 2>/dev/null && mode=1
  # Other spellings of a mode are gatesim's own business.
  if grep -q -- '^-m' "$dir/args" && ! grep -qx -e '-m0' -e '-m1' "$dir/args"; then continue; fi
  for choice in "--every 1" "--settled"; do
    # shellcheck disable=SC2086
    (cd "$dir" && "$check" --record -m "$mode" $choice t >table.txt 2>record.err)
    status=$?
    # A run that stops, or a circuit that cannot be read, has no table; a
    # run with no settled time unit or a circuit without names has none
    # either.
    if [ "$status" = 1 ] || { [ "$status" = 2 ] && grep -q -e "Error" -e "no time unit" -e "no named input" "$dir/record.err"; }; then
      continue
    fi
    if [ "$status" != 0 ]; then
      echo "FAIL: $dir: --record $choice exited with $status: $(head -c 300 "$dir/record.err")"
      failed=1
      continue
    fi
    if ! out=$(cd "$dir" && "$check" -m "$mode" t table.txt 2>&1); then
      echo "FAIL: $dir: the table recorded with $choice does not pass: $(echo "$out" | head -5)"
      failed=1
    fi
    checked=$((checked + 1))
  done
done
echo "$checked recorded tables checked"
if [ "$checked" -lt 100 ]; then
  echo "FAIL: too few tables were recorded to mean anything"
  failed=1
fi
exit $failed
