#!/usr/bin/env bash
# The playground's tests, as ctest runs them:
#   run_web_tests.sh build BUILD_DIR             builds the page into BUILD_DIR/web
#   run_web_tests.sh node BUILD_DIR MAKE_CASES    the WebAssembly build in Node
#   run_web_tests.sh browser BUILD_DIR MAKE_CASES the page in headless Chromium
# each against BUILD_DIR/gatesim. Prints "skipped: ..." and succeeds when
# Emscripten, Node, playwright-core or Chromium is missing (under CI=true a
# skip fails instead); any failure of ours fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
step=$1
build=$(cd "$2" && pwd)
page=$build/web

. "$here/../support/script_lib.sh"
SCRIPT_NAME=web.$step
script_skip_unless node
case "$step" in
  build)
    for tool in emcmake emcc; do
      if ! command -v "$tool" >/dev/null 2>&1; then
        rm -rf "$page"
        script_skip "$tool is missing (Debian: emscripten node-acorn)"
      fi
    done
    GATESIM_WASM_BUILD=$build/wasm bash "$root/web/build.sh" "$page"
    ;;
  node|browser)
    if [ ! -f "$page/index.html" ]; then
      script_skip "the page is not built (no Emscripten)"
    fi
    if [ "$step" = node ]; then
      node "$here/node_check.js" "$build/gatesim" "$build/wasm/gatesim.js" "$3" 300 1
    else
      node "$here/playground_test.js" "$page" "$build/gatesim" "$3" 300 5
    fi
    ;;
  *)
    echo "usage: $0 build|node|browser BUILD_DIR [MAKE_CASES]" >&2
    exit 2
    ;;
esac
