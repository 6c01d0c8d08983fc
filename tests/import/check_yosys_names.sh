#!/usr/bin/env bash
# check_yosys_names.sh BUILD_DIR
#
# gatesim-import passes each Verilog file to the real Yosys so that Yosys
# reads exactly that file, whatever Yosys would make of its name: glob
# characters ('[a].v' must not read a.v, 'x*.v' not every match, 'a?.v'
# not ab.v), a leading '+/' (Yosys's share folder) and '~/' (the home
# folder). Each file holds a module of its own name, and a decoy that the
# name would otherwise reach holds another: the description written must be
# the file's module. Exits 0 when all are, 1 naming each that is not,
# 2 on bad usage; skipped without Yosys.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "check_yosys_names: no build folder $1" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../support/script_lib.sh
. "$here/../support/script_lib.sh"
script_skip_unless yosys
script_need_programs "$build" gatesim-import

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
module() {  # module FILE NAME: a one-gate module NAME in FILE
  mkdir -p "$(dirname "$1")"
  printf 'module %s(input a, output y);\n  assign y = ~a;\nendmodule\n' "$2" >"$1"
}
module a.v decoy_a
module '[a].v' bracket
module x1.v decoy_x1
module 'x*.v' star
module ab.v decoy_ab
module 'a?.v' question
# Yosys's share folder has a dff2ff.v of its own, the decoy of '+/dff2ff.v'.
module '+/dff2ff.v' plus
module home/h.v decoy_home
module '~/h.v' tilde

failed=0
# FILE|MODULE|BASE: importing FILE must write BASE.txt with MODULE in it.
for row in '[a].v|bracket|[a]' 'x*.v|star|x*' 'a?.v|question|a?' \
           '+/dff2ff.v|plus|dff2ff' '~/h.v|tilde|h'; do
  IFS='|' read -r file name base <<<"$row"
  rm -f "$base.txt"
  script_run env HOME="$work/home" "$build/gatesim-import" "$file" 2>err.txt
  if [ "$run_status" -ne 0 ]; then
    echo "FAIL: gatesim-import '$file': $(script_failure_text status "$run_status" err.txt)"
    failed=1
  elif [ "$(head -n 1 "$base.txt")" != "CIRCUIT $name" ]; then
    echo "FAIL: gatesim-import '$file' read another file: $(head -n 1 "$base.txt")"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "check_yosys_names: Yosys read every file under its own name"
exit "$failed"
