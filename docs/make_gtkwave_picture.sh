#!/usr/bin/env bash
# make_gtkwave_picture.sh BUILD_DIR
#
# Remakes docs/gtkwave_half_adder.png and docs/gtkwave_glitchy_mux.png:
# gatesim-vcd (from BUILD_DIR) writes the waveforms of the example and its
# GTKWave save file, GTKWave opens the save file on a virtual X screen
# (xvfb-run) as a user would (gtkwave CASE.gtkw: the traced signals, the whole
# run, a named marker at each glitch), and imagemagick's import takes the
# screen, cropped to GTKWave's window. Needs gtkwave, xvfb-run, xwininfo and
# import.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" = --inside ]; then
  # On the virtual screen, in the work folder; $2 is the case, $3 the picture.
  gtkwave --rcvar 'initial_window_x 900' --rcvar 'initial_window_y 330' \
    "$2.gtkw" >gtkwave.log 2>&1 &
  viewer=$!
  title="GTKWave - $2.vcd"
  for _ in $(seq 100); do
    if xwininfo -name "$title" >/dev/null 2>&1; then
      break
    fi
    sleep 0.1
  done
  sleep 3  # time to load and draw the waves
  info=$(xwininfo -name "$title")
  field() { sed -n "s/^ *$1: *\\([0-9-]*\\)$/\\1/p" <<<"$info"; }
  geometry="$(field Width)x$(field Height)+$(field 'Absolute upper-left X')+$(field 'Absolute upper-left Y')"
  import -window root -crop "$geometry" +repage "$3"
  kill "$viewer"
  wait "$viewer" || true
  exit 0
fi

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/gtkwave_picture.XXXXXX")
trap 'rm -rf "$work"' EXIT
for case in half_adder glitchy_mux; do
  cp "$here/../examples/$case.txt" "$here/../examples/${case}_v.txt" "$work/"
  (cd "$work" && SOURCE_DATE_EPOCH=0 "$build/gatesim-vcd" "$case")
  # A home of its own, so that no ~/.gtkwaverc changes the picture.
  (cd "$work" && HOME=$work xvfb-run -a -s "-screen 0 1280x800x24" \
    bash "$here/make_gtkwave_picture.sh" --inside "$case" "$here/gtkwave_$case.png")
  echo "wrote $here/gtkwave_$case.png"
done
