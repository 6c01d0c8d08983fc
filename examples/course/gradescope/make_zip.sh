#!/usr/bin/env bash
# Makes the autograder to upload to Gradescope, autograder.zip: setup.sh,
# run_autograder, the course's table and stimulus (../full_adder.expected,
# ../full_adder_v.txt) and gatesim's source as gatesim.tar.gz, taken from
# the git checkout this folder is in.
#   usage: bash make_zip.sh [OUT.zip]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-autograder.zip}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/setup.sh" "$here/run_autograder" "$here/../full_adder.expected" "$here/../full_adder_v.txt" "$work/"
top=$(git -C "$here" rev-parse --show-toplevel)
git -C "$top" archive --format=tar.gz --prefix=gatesim/ -o "$work/gatesim.tar.gz" HEAD
rm -f "$out"
(cd "$work" && python3 -m zipfile -c "$out" setup.sh run_autograder full_adder.expected full_adder_v.txt gatesim.tar.gz)
echo "wrote $out"
