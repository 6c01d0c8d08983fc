#!/usr/bin/env bash
# Renders the manual pages (man/*.1.in, as the build fills them in) into
# docs/man/NAME.1.txt, the text `man` shows, for readers of the repository:
#   bash docs/render_man_pages.sh BUILD [OUT]
# OUT defaults to docs/man. The test docs.man_pages renders into a scratch
# folder and compares, so that the copies in docs/man stay current.
set -euo pipefail
build=${1:?usage: render_man_pages.sh BUILD [OUT]}
out=${2:-$(dirname "$0")/man}
if ! command -v groff >/dev/null 2>&1; then
  echo "render_man_pages: skipped: groff is not installed"
  exit 0
fi
mkdir -p "$out"
for page in "$build"/man/*.1; do
  # Plain ASCII at 80 columns, without hyphenation, so that the
  # text changes only where the page does.
  groff -man -Tascii -P-cbou -rLL=78n -rHY=0 "$page" >"$out/$(basename "$page").txt"
done
