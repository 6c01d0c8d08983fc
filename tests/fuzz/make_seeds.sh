#!/usr/bin/env bash
# Writes the seed corpora of the fuzz harnesses from the golden cases and the
# examples: make_seeds.sh SOURCE_DIR OUT_DIR makes OUT_DIR/circuit_reader
# (each case's t.txt), OUT_DIR/stimulus_reader (each t_v.txt) and
# OUT_DIR/whole_run (the mode byte, the print flags byte, t.txt, "%%",
# t_v.txt, with mode and flags taken from the case's args as gatesim reads
# them). For the other harnesses: OUT_DIR/bench_import and blif_import (the
# byte '1', delay 1, and each .bench or .blif file of the cases),
# OUT_DIR/expected_table (the end time byte '<' (60), the case's circuit,
# "%%", each table of its folder), OUT_DIR/writers (the options byte, the
# circuit, "%%", the stimulus, "%%" and the case's name) and OUT_DIR/import
# (a byte, "0" for BLIF or "1" for .bench, then the netlist; or "p" and a
# cell map), OUT_DIR/fault_files (gatesim-fault's cases: "0", the .bench
# netlist, "%%" and each fault list; "1", the netlist, "%%" and each
# pattern file). Cases that
# make their files with make.sh are left out: they are far too big for seeds.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 SOURCE_DIR OUT_DIR" >&2
  exit 2
fi
source_dir=$1
out_dir=$2
mkdir -p "$out_dir/circuit_reader" "$out_dir/stimulus_reader" "$out_dir/whole_run" \
         "$out_dir/bench_import" "$out_dir/blif_import" "$out_dir/expected_table" "$out_dir/writers" \
         "$out_dir/import" "$out_dir/fault_files"

# The value of an argument's number as gatesim converts it: atoi's leading
# integer, held at the ends of the 32-bit range.
number_of() {
  local text=$1 digits
  text=${text#"${text%%[![:space:]]*}"}
  if [[ $text =~ ^([+-]?)0*([0-9]+) ]]; then
    digits=${BASH_REMATCH[2]}
    if [ ${#digits} -gt 11 ] || [ "$digits" -gt 2147483647 ]; then
      [ "${BASH_REMATCH[1]}" = - ] && echo -2147483648 || echo 2147483647
    else
      echo "${BASH_REMATCH[1]}$digits" | sed 's/^+//'
    fi
  else
    echo 0
  fi
}

# Writes one seed: $1 the file, $2 mode, $3 print flags, $4 circuit, $5 stimulus.
write_run_seed() {
  local mode_byte flags_byte
  case $2 in 0) mode_byte=0 ;; 1) mode_byte=1 ;; *) mode_byte=2 ;; esac
  flags_byte=$(printf "\\$(printf %o $((48 + ($3 & 15))))")
  { printf '%s%s' "$mode_byte" "$flags_byte"; cat "$4"; printf '%%%%'; cat "$5"; } >"$1"
}

# The seeds of the import, table and writer harnesses from one case folder:
# its netlists, and its circuit (the .txt with a _v.txt beside it) with its
# stimulus and tables.
write_other_seeds() {
  local case_dir=$1 name=$2 file circuit stimulus i=0
  for file in "$case_dir"/*.bench "$case_dir"/*.blif; do
    [ -f "$file" ] || continue
    i=$((i + 1))
    { printf 1; cat "$file"; } >"$out_dir/${file##*.}_import/${name}_$i"
  done
  for stimulus in "$case_dir"/*_v.txt; do
    [ -f "$stimulus" ] || continue
    circuit=${stimulus%_v.txt}.txt
    [ -f "$circuit" ] || continue
    { printf 0; cat "$circuit"; printf '%%%%'; cat "$stimulus"; printf '%%%%%s' "$name"; } \
      >"$out_dir/writers/$name"
    for file in "$case_dir"/*.expected "$case_dir"/expected.txt; do
      [ -f "$file" ] || continue
      i=$((i + 1))
      { printf '<'; cat "$circuit"; printf '%%%%'; cat "$file"; } >"$out_dir/expected_table/${name}_$i"
    done
  done
}

count=0
for case_dir in "$source_dir"/tests/golden/*/; do
  name=$(basename "$case_dir")
  [ -f "$case_dir/make.sh" ] && continue
  write_other_seeds "$case_dir" "$name"
  [ -f "$case_dir/t.txt" ] && cp "$case_dir/t.txt" "$out_dir/circuit_reader/$name"
  [ -f "$case_dir/t_v.txt" ] && cp "$case_dir/t_v.txt" "$out_dir/stimulus_reader/$name"
  [ -f "$case_dir/t.txt" ] && [ -f "$case_dir/t_v.txt" ] || continue
  mode=0
  flags=0
  if [ -f "$case_dir/args" ]; then
    while IFS= read -r argument || [ -n "$argument" ]; do
      [ ${#argument} -ge 2 ] || continue
      case ${argument:1:1} in
        m) mode=$(number_of "${argument:2}") ;;
        p) flags=$(number_of "${argument:2}") ;;
      esac
    done <"$case_dir/args"
  fi
  write_run_seed "$out_dir/whole_run/$name" "$mode" "$flags" "$case_dir/t.txt" "$case_dir/t_v.txt"
  count=$((count + 1))
done
for circuit in "$source_dir"/examples/*_v.txt; do
  [ -f "$circuit" ] || continue
  base=${circuit%_v.txt}
  name=example_$(basename "$base")
  [ -f "$base.txt" ] || continue
  cp "$base.txt" "$out_dir/circuit_reader/$name"
  { printf 0; cat "$base.txt"; printf '%%%%'; cat "$circuit"; printf '%%%%%s' "$name"; } \
    >"$out_dir/writers/$name"
  cp "$circuit" "$out_dir/stimulus_reader/$name"
  write_run_seed "$out_dir/whole_run/$name" 0 15 "$base.txt" "$circuit"
  count=$((count + 1))
done
for netlist in "$source_dir"/tests/golden/*/*.blif "$source_dir"/tests/golden/*/*.bench; do
  [ -f "$netlist" ] || continue
  name=$(basename "$(dirname "$netlist")")_$(basename "$netlist")
  case $netlist in *.blif) kind=0 ;; *) kind=1 ;; esac
  { printf '%s' "$kind"; cat "$netlist"; } >"$out_dir/import/$name"
  count=$((count + 1))
done
# Cell maps, for the import harness's cell map mode (a first byte with bit
# 6 set: 'p').
for cells in "$source_dir"/tests/golden/*/*.cells "$source_dir"/tests/golden/*/expected.*.cells; do
  [ -f "$cells" ] || continue
  name=$(basename "$(dirname "$cells")")_$(basename "$cells")
  { printf p; cat "$cells"; } >"$out_dir/import/$name"
  count=$((count + 1))
done
# gatesim-fault's fault lists and pattern files, with their netlists.
for netlist in "$source_dir"/tests/golden/fault_*/*.bench; do
  [ -f "$netlist" ] || continue
  case_dir=$(dirname "$netlist")
  name=$(basename "$case_dir")
  for file in "$case_dir"/faults*.txt "$case_dir"/p*.txt; do
    [ -f "$file" ] || continue
    case $(basename "$file") in faults*) kind=0 ;; *) kind=1 ;; esac
    { printf '%s' "$kind"; cat "$netlist"; printf '%%%%'; cat "$file"; } \
      >"$out_dir/fault_files/${name}_$(basename "$file")"
    count=$((count + 1))
  done
done
echo "seeds: $count cases into $out_dir"
