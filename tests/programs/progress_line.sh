#!/usr/bin/env bash
# progress_line.sh BUILD_DIR
#
# The progress line of a long run: under a pseudo-terminal (util-linux's
# `script`) gatesim-vcd and gatesim-check draw it on standard error and erase
# it at the end; with NO_COLOR set, with TERM=dumb and on a pipe they never
# do. Each run is a ring oscillator with a fan-out of 200 gates, stopped by
# --max-events, so the stop message comes last.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
. "$(dirname "$0")/../support/script_lib.sh"
script_skip_unless script
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
{
  echo "INPUT en 1"; echo "OUTPUT out 4"
  echo "NAND 1 1 4 2"; echo "NOT 1 2 3"; echo "NOT 1 3 4"
  for g in $(seq 10 209); do echo "XOR 1 4 3 $g"; done
} >osc.txt
printf 'H h\nINPUT en 0 0\nINPUT en 3 1\n' >osc_v.txt
printf 'time out\n0 x\n' >osc.expected

# GATESIM_PROGRESS_DELAY=0 draws the line at the run's first look at the
# clock instead of after half a second, so that neither the speed of the
# build nor the load of the machine decides whether a line is drawn: where
# one belongs it is drawn, and where none belongs one would be.
events=3000000
limit=(--until 100000000 --max-events "$events")
vcd=$(printf '%q ' "$build/gatesim-vcd" -o /dev/null "${limit[@]}" osc)
check=$(printf '%q ' "$build/gatesim-check" "${limit[@]}" osc osc.expected)
export GATESIM_PROGRESS_DELAY=0

# Runs a command line under a pseudo-terminal with the environment given
# first; leaves what the terminal showed in NAME.out and the status in
# NAME.status.
on_terminal() {
  local name=$1 line=$2
  shift 2
  env "$@" script -qec "$line" /dev/null </dev/null >"$name.out" 2>&1
  echo $? >"$name.status"
}
on_terminal tty "$vcd" TERM=xterm NO_COLOR= &
on_terminal check "$check" TERM=xterm NO_COLOR= &
on_terminal no_color "$vcd" TERM=xterm NO_COLOR=1 &
on_terminal dumb "$vcd" TERM=dumb NO_COLOR= &
(TERM=xterm NO_COLOR= "$build/gatesim-vcd" -o /dev/null "${limit[@]}" osc 2>pipe.out; echo $? >pipe.status) &
wait

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
stop="more than $events events were handled before time unit"
for name in tty check no_color dumb pipe; do
  [ "$(cat "$name.status")" = 1 ] || fail "$name: exit status $(cat "$name.status"), not 1"
  grep -q "$stop" "$name.out" || fail "$name: no stop message: $(head -c 300 "$name.out")"
done
for name in tty check; do
  program=gatesim-vcd
  [ "$name" = check ] && program=gatesim-check
  # Each drawing starts at the line's start and clears what is left of it;
  # the last one is erased before the stop message.
  grep -aq $'\r'"$program: time unit [0-9]* of 100000000, [0-9]* events/s"$'\e\\[K' "$name.out" ||
    fail "$name: no progress line: $(head -c 300 "$name.out" | od -c | head -5)"
  grep -aq $'\r\e\\[K'"$program: $stop" "$name.out" ||
    fail "$name: the progress line is not erased before the message"
done
for name in no_color dumb pipe; do
  if grep -aq "time unit [0-9]* of" "$name.out" || grep -aq $'\e' "$name.out"; then
    fail "$name: a progress line where none belongs: $(head -c 300 "$name.out" | od -c | head -5)"
  fi
done
[ $failed = 0 ] && echo "progress line: all runs as expected"
exit $failed
