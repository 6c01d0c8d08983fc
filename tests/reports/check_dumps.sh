#!/usr/bin/env bash
# check_dumps.sh BUILD_DIR [GENERATED]
#
# gatesim-vcd's other outputs against its VCD of the same run: the FST read
# back by GTKWave's fst2vcd must be the VCD change by change (vcd_compare
# --changes: every value of every signal and vector in order, the glitches
# of one time stamp among them, the names, the last time stamp), and the
# SAIF of --saif must parse and hold the counts of the VCD's changes
# (saif_check). On the examples, every golden circuit, the golden cases of
# gatesim-vcd with their own options (mode 1, --until, runs that a bound
# stops), the options that choose what a dump holds (--signals, --scope,
# --depth, --from), GENERATED cases of tests/compare/make_cases (default 30:
# glitches, loops, stopped runs) and the same with blocks of a few changes
# each, so that many blocks follow one another, inside the FST's gzip wrapper
# and without it (--no-wrap). Without fst2vcd the FST is
# not checked and the note says "skipped:".
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [GENERATED]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/script_lib.sh"
build=$(cd "$1" && pwd)
generated=${2:-30}
root=$here/../..
script_need_programs "$build" gatesim-vcd tests/vcd_compare tests/saif_check tests/make_cases
fst=yes
command -v fst2vcd >/dev/null 2>&1 || fst=no
work=$(mktemp -d "${TMPDIR:-/tmp}/check_dumps.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
checked=0
# check LABEL FOLDER ARGS...: runs gatesim-vcd in a copy of FOLDER with ARGS
# twice, as a VCD with its SAIF and as an FST, and compares.
check() {
  local label=$1 folder=$2
  shift 2
  local dir=$work/run
  rm -rf "$dir"
  cp -r "$folder" "$dir"
  script_run env -C "$dir" SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" "$@" --no-save -o dump.vcd \
    --saif dump.saif 2>/dev/null
  local vcdStatus=$run_status
  # A usage error or a bad case leaves no dump; readers open no FST of a
  # circuit without wires.
  [ -f "$dir/dump.vcd" ] && grep -q '^\$var' "$dir/dump.vcd" || return 0
  if ! "$build/tests/saif_check" "$dir/dump.vcd" "$dir/dump.saif" >"$dir/saif.out" 2>&1; then
    echo "FAIL $label ($*): the SAIF"
    head -n 5 "$dir/saif.out"
    failures=$((failures + 1))
  fi
  checked=$((checked + 1))
  [ $fst = yes ] || return 0
  script_run env -C "$dir" SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" "$@" --no-save --format fst \
    -o dump.fst 2>/dev/null
  if [ "$run_status" -ne "$vcdStatus" ]; then
    echo "FAIL $label: status $run_status for the FST, $vcdStatus for the VCD"
    failures=$((failures + 1))
    return
  fi
  if ! fst2vcd "$dir/dump.fst" >"$dir/back.vcd" 2>"$dir/fst2vcd.err" || [ -s "$dir/fst2vcd.err" ]; then
    echo "FAIL $label: fst2vcd: $(head -n 3 "$dir/fst2vcd.err")"
    failures=$((failures + 1))
  elif ! "$build/tests/vcd_compare" --changes "$dir/dump.vcd" "$dir/back.vcd" >"$dir/compare.out"; then
    echo "FAIL $label ($*):"
    head -n 5 "$dir/compare.out"
    failures=$((failures + 1))
  fi
}

# A case folder from a circuit and its stimulus (BASE.txt, BASE_v.txt) as t.
case_of() {  # FOLDER BASE
  local dir=$work/cases/$(echo "$1/$2" | tr '/' '_')
  mkdir -p "$dir"
  cp "$1/$2.txt" "$dir/t.txt"
  cp "$1/$2_v.txt" "$dir/t_v.txt"
  echo "$dir"
}

for circuit in "$root"/examples/*_v.txt; do
  base=$(basename "$circuit" _v.txt)
  dir=$(case_of "$root/examples" "$base")
  check "examples/$base" "$dir" t
  check "examples/$base" "$dir" --until 200 t
done
dir=$(case_of "$root/examples" gray_counter)
check "gray_counter --signals" "$dir" --signals 'count,gray[0]' t
check "gray_counter --from" "$dir" --from 13 --until 90 t
check "gray_counter --no-buses" "$dir" --no-buses t
dir=$(case_of "$root/examples" glitchy_mux)
check "glitchy_mux --signals glob" "$dir" --signals 'w*,y' --from 12 t
check "glitchy_mux --depth" "$dir" --depth 1 -m1 t

# Every golden circuit, and the golden cases of gatesim-vcd with their own
# options (their -o is replaced).
for folder in "$root"/tests/golden/*/; do
  [ -f "$folder/t.txt" ] && [ -f "$folder/t_v.txt" ] && [ ! -f "$folder/make.sh" ] || continue
  name=$(basename "$folder")
  check "golden/$name" "$folder" t
  if [ "$(cat "$folder/program" 2>/dev/null)" = gatesim-vcd ]; then
    args=()
    while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$folder/args"
    check "golden/$name (its options)" "$folder" "${args[@]}"
  fi
done

# Generated cases, whole and in blocks of 16 changes.
"$build/tests/make_cases" "$work/generated" "$generated" 7 >/dev/null
for folder in "$work"/generated/*/; do
  name=$(basename "$folder")
  check "generated/$name" "$folder" --until 80 t
  GATESIM_FST_BLOCK_CHANGES=16 check "generated/$name (small blocks)" "$folder" --until 80 t
  GATESIM_FST_BLOCK_CHANGES=16 check "generated/$name (small blocks, --no-wrap)" "$folder" \
    --no-wrap --until 80 t
done

[ $fst = yes ] || echo "check_dumps: skipped: fst2vcd is not installed: only the SAIF files were checked"
echo "$checked runs with their SAIF and FST checked against their VCD, $failures failed"
[ $failures -eq 0 ]
