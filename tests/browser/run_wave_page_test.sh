#!/usr/bin/env bash
# run_wave_page_test.sh BUILD_DIR: the waveform page test in Chromium
# (wave_page_test.js); notes "skipped:" and passes without node.
set -u
. "$(dirname "$0")/../support/script_lib.sh"
script_skip_unless node
exec node "$(dirname "$0")/wave_page_test.js" "$@"
