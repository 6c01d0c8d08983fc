#!/usr/bin/env bash
# docs_examples.sh BUILD_DIR DOC.md...
#
# Runs the shell examples of the guides in docs/: every indented line that
# starts with "$ " is a command, run by bash in a copy of examples/ with the
# programs of BUILD_DIR first on the PATH, one after the other in that
# folder; the indented lines right after it, up to a blank line or the next
# command, are its expected output (blank lines among them included),
# compared line by line (a command with
# none shown is only run, and must succeed). Commands that open a window
# (gtkwave) are left out. A command whose tool is missing (fst2vcd) is noted
# "skipped:" and its output not compared.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DOC.md..." >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/docs_examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
commands=0
for doc in "$@"; do
  rm -rf "$work/examples"
  cp -r "$here/../../examples" "$work/examples"
  command=""
  expected=()
  run() {
    [ -n "$command" ] || return 0
    local tool=${command%% *}
    if [ "$tool" = gtkwave ]; then
      command=""
      return 0
    fi
    commands=$((commands + 1))
    if [[ "$command" == *fst2vcd* ]] && ! command -v fst2vcd >/dev/null 2>&1; then
      echo "docs_examples: skipped: fst2vcd is not installed: $command"
      (cd "$work/examples" && PATH=$build:$PATH SOURCE_DATE_EPOCH=0 bash -c "${command%%|*}" \
         >/dev/null 2>&1)
      command=""
      return 0
    fi
    local actual status
    actual=$(cd "$work/examples" && PATH=$build:$PATH SOURCE_DATE_EPOCH=0 bash -c "$command" 2>&1)
    status=$?
    if [ ${#expected[@]} -eq 0 ]; then
      if [ $status -ne 0 ]; then
        echo "FAIL $doc: '$command' exited with $status: $(echo "$actual" | tail -n 1)"
        failures=$((failures + 1))
      fi
    elif [ "$actual" != "$(printf '%s\n' "${expected[@]}")" ]; then
      echo "FAIL $doc: '$command' printed other lines than the guide shows:"
      diff <(printf '%s\n' "${expected[@]}") <(echo "$actual") | head -n 10
      failures=$((failures + 1))
    fi
    command=""
    expected=()
  }
  blanks=0  # blank lines inside an output, kept when more of it follows
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ "$line" == "    \$ "* ]]; then
      run
      command=${line#    \$ }
      blanks=0
    elif [ -n "$command" ] && [[ "$line" == "    "* ]]; then
      for ((; blanks > 0; --blanks)); do expected+=(""); done
      expected+=("${line#    }")
    elif [ -n "$command" ] && [ -z "$line" ] && [ ${#expected[@]} -gt 0 ]; then
      blanks=$((blanks + 1))
    else
      run
      blanks=0
    fi
  done <"$doc"
  run
done
echo "$commands commands of the guides run, $failures failed"
[ $failures -eq 0 ]
