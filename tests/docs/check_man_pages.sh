#!/usr/bin/env bash
# The rendered manual pages in docs/man are those of the pages in man/:
# renders them afresh and compares (bash docs/render_man_pages.sh BUILD
# rewrites them).
#   usage: check_man_pages.sh BUILD
set -u
here=$(cd "$(dirname "$0")" && pwd)
docs=$here/../../docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
