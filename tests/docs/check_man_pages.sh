#!/usr/bin/env bash
# The rendered manual pages in docs/man are those of the pages in man/:
# renders them afresh and compares (bash docs/render_man_pages.sh BUILD
# rewrites them).
#   usage: check_man_pages.sh BUILD
# Also that each companion's manual page and its --help name the same long
# options: every one the help lists is on the page, and every one the page
# lists as an option (after .TP) is in the help.
set -u
here=$(cd "$(dirname "$0")" && pwd)
docs=$here/../../docs
man=$here/../../man
work=$(mktemp -d)
opt=$(mktemp -d)
trap 'rm -rf "$work" "$opt"' EXIT
status=0
for page in "$man"/gatesim-*.1.in; do
  program=$(basename "$page" .1.in)
  if ! "$1/$program" --help >"$opt/help" 2>&1; then
    echo "$program --help failed"
    status=1
    continue
  fi
  grep -oE -- '(^|[^-[:alnum:]])--[a-z][-a-z0-9]*' "$opt/help" | grep -oE -- '--[a-z][-a-z0-9]*' |
    sort -u >"$opt/help.options"
  sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page" >"$opt/page"
  grep -oE -- '--[a-z][-a-z0-9]*' "$opt/page" | sort -u >"$opt/page.options"
  grep -A1 '^\.TP' "$opt/page" | grep -oE -- '--[a-z][-a-z0-9]*' | sort -u >"$opt/listed.options"
  for option in $(comm -23 "$opt/help.options" "$opt/page.options"); do
    echo "man/$program.1.in does not name $option, which $program --help lists"
    status=1
  done
  for option in $(comm -13 "$opt/help.options" "$opt/listed.options"); do
    echo "$program --help does not list $option, an option of man/$program.1.in"
    status=1
  done
done
[ $status = 0 ] || exit 1
output=$(bash "$docs/render_man_pages.sh" "$1" "$work")
if [[ $output == *skipped:* ]]; then
  if [ "${CI:-}" = true ]; then
    echo "check_man_pages: groff is not installed, and CI must install it"
    exit 1
  fi
  echo "$output"
  exit 0
fi
if ! diff -r "$docs/man" "$work" >"$work.diff"; then
  echo "docs/man is stale: run bash docs/render_man_pages.sh $1"
  head -40 "$work.diff"
  rm -f "$work.diff"
  exit 1
fi
rm -f "$work.diff"
