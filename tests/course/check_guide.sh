#!/usr/bin/env bash
# The commands of docs/grading.md run as they are written: each "    $ "
# line, in a copy of examples/course, with the programs on PATH, must run
# (exit status 0 or 1, a check that failed) and, where the guide shows its
# output in full (no "..." line), print exactly that. make_zip.sh, which
# needs the git checkout, is left to check_autograders.sh.
#   usage: check_guide.sh BIN
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/script_lib.sh"
bin=$(cd "$1" && pwd)
guide=$here/../../docs/grading.md
script_need_programs "$bin" gatesim-check gatesim-lint
script_skip_unless python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/../../examples/course" "$work/course"
# Each command, then the output the guide shows for it (up to a blank line,
# or the next command), as one record each.
python3 - "$guide" "$work/commands" <<'PY'
import os, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
os.makedirs(sys.argv[2])
n = 0
i = 0
while i < len(lines):
    if lines[i].startswith("    $ "):
        command = lines[i][6:]
        shown = []
        i += 1
        while i < len(lines) and lines[i].startswith("    ") and not lines[i].startswith("    $ "):
            shown.append(lines[i][4:])
            i += 1
        n += 1
        open(os.path.join(sys.argv[2], "%02d.command" % n), "w").write(command)
        if shown and "..." not in shown:
            open(os.path.join(sys.argv[2], "%02d.expected" % n), "w").write("\n".join(shown) + "\n")
        continue
    i += 1
PY
failed=0
count=0
for command_file in "$work"/commands/*.command; do
  command=$(cat "$command_file")
  count=$((count + 1))
  case $command in *make_zip.sh*) continue ;; esac
  (cd "$work/course" && PATH=$bin:$PATH bash -c "$command") >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -gt 1 ]; then
    echo "FAIL: \"$command\" exited with $status"
    cat "$work/err"
    failed=1
  fi
  expected=${command_file%.command}.expected
  if [ -f "$expected" ] && ! cmp -s "$expected" "$work/out"; then
    echo "FAIL: \"$command\" prints other than the guide shows:"
    diff "$expected" "$work/out" | head -20
    failed=1
  fi
done
[ "$count" -ge 10 ] || { echo "FAIL: only $count commands found in the guide"; failed=1; }
[ "$failed" = 0 ] && echo "$SCRIPT_NAME: the $count commands of docs/grading.md run as shown"
exit $failed
