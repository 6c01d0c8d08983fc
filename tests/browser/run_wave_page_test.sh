#!/usr/bin/env bash
# run_wave_page_test.sh BUILD_DIR: the waveform page test in Chromium
# (wave_page_test.js); notes "skipped:" and passes without node.
set -u
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node is not installed"
  exit 0
fi
exec node "$(dirname "$0")/wave_page_test.js" "$@"
