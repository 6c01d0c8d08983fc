#!/usr/bin/env bash
# make_gtkwave_picture.sh BUILD_DIR [counter]
#
# Remakes docs/gtkwave_half_adder.png: gatesim-vcd (from BUILD_DIR) writes
# the waveforms of examples/half_adder, GTKWave shows them on a virtual X
# screen (xvfb-run) with gtkwave_half_adder.tcl, which adds the four signals
# and zooms to the whole dump, and imagemagick's import takes the screen,
# cropped to GTKWave's window. Needs gtkwave, xvfb-run, xwininfo and import.
# With "counter", remakes docs/gtkwave_counter.png instead: the session of
# the README's "Sequential circuits", examples/counter.v through Yosys,
# gatesim-import and gatesim-stimulus (which needs yosys too).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" = --inside ]; then
  # On the virtual screen, in the work folder; $2 is the case, $3 the
  # picture to write.
  gtkwave --rcvar 'initial_window_x 900' --rcvar 'initial_window_y 330' \
    -S "$here/gtkwave_$2.tcl" "$2.vcd" >gtkwave.log 2>&1 &
  viewer=$!
  title="GTKWave - $2.vcd"
  for _ in $(seq 100); do
    if xwininfo -name "$title" >/dev/null 2>&1 && grep -q 'Executing Tcl script' gtkwave.log; then
      break
    fi
    sleep 0.1
  done
  sleep 2  # time to draw the waves
  info=$(xwininfo -name "$title")
  field() { sed -n "s/^ *$1: *\\([0-9-]*\\)$/\\1/p" <<<"$info"; }
  geometry="$(field Width)x$(field Height)+$(field 'Absolute upper-left X')+$(field 'Absolute upper-left Y')"
  import -window root -crop "$geometry" +repage "$3"
  kill "$viewer"
  wait "$viewer" || true
  exit 0
fi

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# = 2 ] && [ "$2" != counter ]; }; then
  echo "usage: $0 BUILD_DIR [counter]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
case=${2:-half_adder}
work=$(mktemp -d "${TMPDIR:-/tmp}/gtkwave_picture.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if [ "$case" = counter ]; then
  cp "$here/../examples/counter.v" .
  "$build/gatesim-import" counter.v
  "$build/gatesim-stimulus" --clock clk:10 --pulse reset:0:12 --until 200 counter
  SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" --until 200 counter
else
  cp "$here/../examples/half_adder.txt" "$here/../examples/half_adder_v.txt" .
  SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" half_adder
fi
# A home of its own, so that no ~/.gtkwaverc changes the picture.
HOME=$work xvfb-run -a -s "-screen 0 1280x800x24" \
  bash "$here/make_gtkwave_picture.sh" --inside "$case" "$here/gtkwave_$case.png"
echo "wrote $here/gtkwave_$case.png"
