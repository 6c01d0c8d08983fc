#!/usr/bin/env bash
# check_stop_signals.sh BUILD_DIR
#
# Real runs stopped by SIGINT, SIGTERM and SIGHUP: each program must end by
# that signal (status 130, 143 or 129 in the shell), end its children
# (gatesim-check's checks of a class, Yosys and the programs it started
# under gatesim-import) and remove its temporary files and folders and the
# partial outputs it created, while a file that was there before the run
# stays as it was. The signal is sent once the run is at the point to test
# (its partial output exists, its children run), never after a guessed
# time. Exits 1 naming each case that fails, 2 on bad usage.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/tests/support/script_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# wait_for MESSAGE COMMAND...: polls until COMMAND succeeds, for at most 60 s,
# else fails with MESSAGE.
wait_for() {
  local label=$1 tries=0
  shift
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ]; then
      fail "$label"
      return 1
    fi
    sleep 0.1
  done
}
# The folder as a listing of names, sizes and contents, to compare.
state() {
  (cd "$1" && find . -printf '%p %y %s\n' | sort && find . -type f -exec md5sum {} + | sort)
}
# stopped LABEL PID SIGNAL: sends SIGNAL, waits, checks the status.
stopped() {
  local label=$1 pid=$2 signal=$3 status=0 expected
  kill -s "$signal" "$pid"
  { wait "$pid" || status=$?; } 2>/dev/null
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] ||
    fail "$label: $(script_status_text "$status"), not stopped by SIG$signal ($expected)"
}
has_partial() { compgen -G "$1/*.tmp-*" >/dev/null; }
# (A job in the background of a script starts with SIGINT ignored: each
# program runs under env --default-signal=INT, as it would in the
# foreground.)

# A ring oscillator runs for as long as it is let.
make_case() {
  rm -rf "$work/case"
  mkdir "$work/case"
  cp "$source_dir/examples/ring_oscillator.txt" "$source_dir/examples/ring_oscillator_v.txt" \
     "$work/case/"
  printf 'time out\n5 0\n' >"$work/case/ring.expected"
}
long=(--until 134217727)

# The writers, each with a partial output of its own: once new, once over a
# file that was there before (which must stay as it was).
writers=(
  "gatesim-vcd ${long[*]} ring_oscillator|ring_oscillator.vcd"
  "gatesim-stimulus --clock enable:2 ${long[*]} -o out_v.txt ring_oscillator|out_v.txt"
  "gatesim-html ${long[*]} ring_oscillator|ring_oscillator.html"
)
for row in "${writers[@]}"; do
  read -r -a words <<<"${row%|*}"
  output=${row##*|}
  for signal in INT TERM HUP; do
    for before in new old; do
      make_case
      [ "$before" = old ] && echo "kept" >"$work/case/$output"
      expected=$(state "$work/case")
      (cd "$work/case" && exec env --default-signal=INT "$build/${words[0]}" "${words[@]:1}" >/dev/null 2>&1) &
      pid=$!
      label="${row%|*} ($before output, SIG$signal)"
      wait_for "$label: never came to the point to stop it" has_partial "$work/case" || { kill -9 "$pid"; wait "$pid" 2>/dev/null; continue; }
      stopped "$label" "$pid" "$signal"
      [ "$(state "$work/case")" = "$expected" ] ||
        fail "$label: left $(ls "$work/case" | tr '\n' ' ')"
    done
  done
done

# A class graded: every check runs in a child of its own until its limit.
children_of() { pgrep -P "$1" | tr '\n' ' '; }
has_children() { [ "$(pgrep -c -P "$1")" -ge "$2" ]; }
for signal in INT TERM HUP; do
  make_case
  (cd "$work/case" && exec env --default-signal=INT "$build/gatesim-check" "${long[@]}" --time-limit 120 -j 3 \
     --stimulus ring_oscillator_v.txt ring.expected ring_oscillator.txt ring_oscillator.txt \
     ring_oscillator.txt >/dev/null 2>&1) &
  pid=$!
  label="gatesim-check of a class (SIG$signal)"
  wait_for "$label: never came to the point to stop it" has_children "$pid" 3 || { kill -9 "$pid"; wait "$pid" 2>/dev/null; continue; }
  children=$(children_of "$pid")
  stopped "$label" "$pid" "$signal"
  for child in $children; do
    kill -0 "$child" 2>/dev/null && fail "$label: its check $child still runs"
  done
done

# Yosys under gatesim-import, and yosys-abc that Yosys starts: ended with
# gatesim-import, and their temporary folders gone.
if command -v yosys >/dev/null 2>&1; then
  printf 'module m(input [31:0] a, input [31:0] b, output [63:0] y);\n  assign y = a * b;\nendmodule\n' \
    >"$work/m.v"
  for signal in INT TERM HUP; do
    rm -rf "$work/tmp" "$work/import"
    mkdir "$work/tmp" "$work/import"
    cp "$work/m.v" "$work/import/"
    (cd "$work/import" && TMPDIR=$work/tmp exec env --default-signal=INT "$build/gatesim-import" m.v >/dev/null 2>&1) &
    pid=$!
    label="gatesim-import with Yosys (SIG$signal)"
    abc_runs() { pgrep -f yosys-abc -g "$(pgrep -P "$pid" | head -n 1)" >/dev/null 2>&1; }
    wait_for "$label: never came to the point to stop it" abc_runs || { kill -9 "$pid"; wait "$pid" 2>/dev/null; continue; }
    yosys_pid=$(pgrep -P "$pid" | head -n 1)
    stopped "$label" "$pid" "$signal"
    # Killed with Yosys, the programs it started are gone a moment later.
    group_gone() { ! pgrep -g "$yosys_pid" >/dev/null; }
    wait_for "$label: Yosys or what it started still runs" group_gone
    [ -z "$(ls -A "$work/tmp")" ] || fail "$label: left $(ls -A "$work/tmp" | tr '\n' ' ') in TMPDIR"
    [ "$(ls -A "$work/import")" = m.v ] || fail "$label: left $(ls -A "$work/import" | tr '\n' ' ')"
  done
elif script_in_ci; then
  fail "yosys is not installed, and CI=true"
else
  echo "$SCRIPT_NAME: note: the runs of Yosys are left out: yosys is not installed"
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every stopped run ended its children and left nothing behind"
