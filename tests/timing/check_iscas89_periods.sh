#!/usr/bin/env bash
# The minimum clock period of the ISCAS-89 netlists of the shared folder
# (../shared/iscas89 next to the repository, read in place), proved by
# simulation: each is imported with every flip-flop starting at 0 (--init
# 0) and the random stimulus of gatesim-import, which clocks it at its
# minimum clock period (rounded up to an even number) and changes the
# inputs at the time after each edge that the timing allows; just before
# every rising edge, every flip-flop must hold the value of a cycle-level
# model of the netlist (cycle_model.py), and the timing checks of
# gatesim-check must report no violation. Then once more with random delays
# from 1 to 4, and once with every delay 0 at the period 2, the
# cycle-accurate mode, for which the timing states no period; and with delay
# 1 at half the period, where every run whose values go wrong must report a
# timing violation.
#   check_iscas89_periods.sh BUILD_DIR [MAX_BYTES]
# Netlists of more than MAX_BYTES bytes (default 150000) are left out.
# s400 names a signal it never declares: its import fails, and it is left
# out, and so is a netlist whose timing finds no safe period (with random
# delays, the largest have a hold that fails at every period). Exit status
# 0 when every netlist agrees (or when the netlists or
# Python are absent: a note says what was skipped), 1 when one does not, 2
# for a usage error.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [MAX_BYTES]" >&2
  exit 2
fi
check=check_iscas89_periods
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../import/common.sh"
build_folder "$1"
max_bytes=${2:-150000}
iscas=$here/../../../shared/iscas89
if ! ls "$iscas"/*.bench >/dev/null 2>&1; then
  echo "$check: skipped: no ISCAS-89 netlists in $iscas"
  exit 0
fi
need_tools python3
need_programs gatesim-import gatesim-check

periods=30
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
for bench in "$iscas"/*.bench; do
  [ "$(wc -c <"$bench")" -le "$max_bytes" ] || continue
  name=$(basename "$bench" .bench)
  for variant in "delay 1" "delays 1 to 4" "delay 0"; do
    delays=()
    [ "$variant" = "delays 1 to 4" ] && delays=(--random-delays 1 4 7)
    [ "$variant" = "delay 0" ] && delays=(--delay 0 --period 2)
    # A first import for the period, then the stimulus over `periods` of it.
    if ! "$build/gatesim-import" --init 0 "${delays[@]}" --stimulus random --seed 3 --until 0 \
         "$bench" 2>import.err; then
      [ "$name" = s400 ] && continue
      # A hold that fails at every period leaves nothing to run.
      if grep -q 'has no safe period' import.err; then
        echo "$name ($variant): no safe clock period: $(grep -o '(the hold.*' import.err | head -n 1)"
        continue
      fi
      echo "$name ($variant): FAILED: gatesim-import"
      head -n 5 import.err
      failed+=("$name/$variant")
      continue
    fi
    period=$(sed -n 's/.*stimulus clocks clock at the period \([0-9]*\),.*/\1/p' import.err)
    [ "$variant" = "delay 0" ] && period=2
    "$build/gatesim-import" --init 0 "${delays[@]}" --stimulus random --seed 3 \
      --until $((period * periods)) "$bench" 2>import.err
    python3 "$here/cycle_model.py" "$bench" "$name" >"$name.expected"
    # Delay 0 has no safe period by the rule: its checks are left out.
    checks=(--timing-errors)
    [ "$variant" = "delay 0" ] && checks=(--no-timing-checks)
    result=$("$build/gatesim-check" "${checks[@]}" --until $((period * periods)) "$name" "$name.expected" 2>&1)
    verdict $? "$name ($variant)" "$result" \
      "period $period, $(grep -c -E '^[0-9]+ ' "$name.expected") samples"
    # At half the period, values that go wrong come with a violation.
    [ "$variant" = "delay 1" ] || continue
    short=$((period / 4 * 2))
    "$build/gatesim-import" --init 0 --stimulus random --seed 3 --period "$short" \
      --until $((short * periods)) "$bench" 2>import.err
    python3 "$here/cycle_model.py" "$bench" "$name" >"$name.expected"
    if ! result=$("$build/gatesim-check" --until $((short * periods)) "$name" "$name.expected" 2>&1) &&
       ! echo "$result" | grep -q 'timing violation'; then
      echo "$name (period $short): FAILED: wrong values and no timing violation"
      failed+=("$name/$short")
    fi
  done
done
finish
