#!/usr/bin/env bash
# check_save_files.sh BUILD_DIR
#
# Opens the GTKWave save files that gatesim-vcd writes in GTKWave itself, on
# a virtual X screen, for the examples and the golden circuits that have
# named wires, with the dump as a VCD and as an FST, and checks that GTKWave
# shows every signal the save file lists (a vector counts as one), in the
# same order. GTKWave silently
# leaves out a name it cannot find in the dump, so a wrong reference shows
# as a missing row. Then, for runs of several lengths, that GTKWave opens
# the save file on the whole dump: its window (gtkwave::getWindowStartTime
# and getWindowEndTime) starts at 0, or at --from, and ends past the dump's
# last time stamp, but not far past it. Notes "skipped:" and passes when gtkwave or
# xvfb-run is missing; a failure of gatesim-vcd is a failure.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$here/../..
. "$here/../support/script_lib.sh"
script_skip_unless gtkwave xvfb-run
work=$(mktemp -d "${TMPDIR:-/tmp}/gtkw_check.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The rows shown, and every row's value at each time unit (the values of the
# FST must be those of the VCD).
cat >"$work/list.tcl" <<'TCL'
set out [open "displayed.txt" w]
foreach signal [gtkwave::getDisplayedSignals] { puts $out $signal }
close $out
set values [open "values.txt" w]
set end [gtkwave::getMaxTime]
puts $values "end $end"
for {set t 0} {$t <= $end} {incr t} {
  gtkwave::setMarker $t
  foreach signal [gtkwave::getDisplayedSignals] {
    puts $values "$t $signal [gtkwave::getTraceValueAtMarkerFromName $signal]"
  }
}
close $values
gtkwave::/File/Quit
TCL

failures=0
checked=0
check() {  # folder holding BASE.txt and BASE_v.txt, BASE, format (vcd or fst)
  local dir=$work/case$checked
  mkdir -p "$dir"
  cp "$1/$2.txt" "$1/$2_v.txt" "$dir/"
  (cd "$dir" && SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" --format "$3" "$2" >/dev/null 2>stderr)
  local status=$?
  if [ $status -gt 1 ] || [ ! -f "$dir/$2.gtkw" ] || [ ! -f "$dir/$2.$3" ]; then
    echo "FAIL $1/$2 ($3): gatesim-vcd exited with $status"
    failures=$((failures + 1))
    return
  fi
  (cd "$dir" && HOME=$dir timeout 60 xvfb-run -a gtkwave -S "$work/list.tcl" "$2.gtkw" \
     >gtkwave.log 2>&1)
  # The save file's rows: its signal lines and vector lines.
  grep -v '^[@[*]' "$dir/$2.gtkw" | sed 's/^#{\([^}]*\)}.*/\1/' >"$dir/listed.txt"
  if [ ! -f "$dir/displayed.txt" ]; then
    echo "FAIL $1/$2 ($3): GTKWave did not run the script (see its log below)"
    tail -5 "$dir/gtkwave.log"
    failures=$((failures + 1))
  elif [ "$(wc -l <"$dir/listed.txt")" -ne "$(wc -l <"$dir/displayed.txt")" ] || \
       [ "$(sed 's/.*\.//' "$dir/listed.txt" | tr -d '\\')" != "$(sed 's/.*\.//' "$dir/displayed.txt" | tr -d '\\')" ]; then
    echo "FAIL $1/$2 ($3): GTKWave shows other rows than the save file lists"
    diff "$dir/listed.txt" "$dir/displayed.txt"
    failures=$((failures + 1))
  else
    # The same values from either format.
    local values=$work/values.$(echo "$1/$2" | tr '/' '_')
    if [ "$3" = vcd ]; then
      cp "$dir/values.txt" "$values"
    elif ! cmp -s "$values" "$dir/values.txt"; then
      echo "FAIL $1/$2: GTKWave shows other values from the FST than from the VCD"
      diff "$values" "$dir/values.txt" | head -5
      failures=$((failures + 1))
    fi
  fi
  checked=$((checked + 1))
}

for format in vcd fst; do
  for circuit in "$root"/examples/*_v.txt; do
    check "$root/examples" "$(basename "$circuit" _v.txt)" $format
  done
  for case in vcd_save_file report_control_bytes_escaped circuit_full_adder; do
    [ -f "$root/tests/golden/$case/t.txt" ] && check "$root/tests/golden/$case" t $format
  done
done
cat >"$work/window.tcl" <<'TCL'
set out [open "window.txt" w]
puts $out "[gtkwave::getWindowStartTime] [gtkwave::getWindowEndTime]"
close $out
gtkwave::/File/Quit
TCL
# UNTIL:FROM, the run's end and --from: the window starts at FROM.
for run in 60:0 200:0 600:0 10000:0 10000:5000; do
  until=${run%:*} from=${run#*:}
  dir=$work/window$until.$from
  mkdir -p "$dir"
  cp "$root/examples/ring_oscillator.txt" "$root/examples/ring_oscillator_v.txt" "$dir/"
  (cd "$dir" && SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" --until $until --from $from \
     ring_oscillator >/dev/null &&
     HOME=$dir timeout 60 xvfb-run -a gtkwave -S "$work/window.tcl" ring_oscillator.gtkw \
       >gtkwave.log 2>&1)
  # The dump's last time stamp is one past the end of the traces.
  last=$((until + 1))
  read -r start end <"$dir/window.txt" 2>/dev/null || { start=?; end=?; }
  if [ "$start" != $from ] || ! [ "$end" -ge $last ] 2>/dev/null ||
     [ "$end" -gt $((from + (last - from) * 5 / 4 + 8)) ]; then
    echo "FAIL --until $until --from $from: GTKWave opens on $start to $end, not on $from to $last"
    failures=$((failures + 1))
  fi
  checked=$((checked + 1))
done

echo "$checked save files opened in GTKWave, $failures failed"
[ $failures -eq 0 ]
