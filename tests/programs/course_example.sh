#!/usr/bin/env bash
# The course example stays true: examples/course/grade.sh, run on a copy of
# the folder, prints exactly transcript.txt and records exactly
# full_adder.expected. With UPDATE=1 both are rewritten from the run.
#   usage: course_example.sh BIN
set -u
bin=$(cd "$1" && pwd)
example=$(cd "$(dirname "$0")/../../examples/course" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$example" "$work/course"
bash "$work/course/grade.sh" "$bin" >"$work/transcript.txt" 2>&1
if [ "${UPDATE:-0}" = 1 ]; then
  cp "$work/transcript.txt" "$example/transcript.txt"
  cp "$work/course/full_adder.expected" "$example/full_adder.expected"
  exit 0
fi
failed=0
for file in transcript.txt full_adder.expected; do
  produced=$work/$file
  [ "$file" = full_adder.expected ] && produced=$work/course/$file
  if ! cmp -s "$example/$file" "$produced"; then
    echo "examples/course/$file differs from the run (expected, then actual):"
    diff "$example/$file" "$produced" | head -40
    failed=1
  fi
done
exit $failed
