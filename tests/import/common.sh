# What the import checks share; sourced, with `check` set to the check's
# name ("check_yosys") and the arguments of the script still in "$@".
#   build_folder ARGS...       the build folder BUILD_DIR, the first argument,
#                              into $build (exit 2 for a missing one)
#   need_tools TOOL...         ends the check as skipped when a tool is absent
#   need_programs PROGRAM...   exit 2 when a program of the build is absent
#   verdict STATUS NAME RESULT SUMMARY
#                              records a comparison: "NAME: SUMMARY, RESULT's
#                              last line" when it passed (STATUS 0), else
#                              "NAME: DIFFERS" and RESULT's first lines
#   finish                     the summary, and the exit status: 1 when a
#                              case failed
agreed=()
failed=()

build_folder() {
  build=$(cd "$1" 2>/dev/null && pwd) || { echo "$check: no build folder $1" >&2; exit 2; }
}

# The rules of every script test (tests/support/script_lib.sh), under this
# check's name.
# shellcheck source=../support/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_lib.sh"
need_tools() { SCRIPT_NAME=$check script_skip_unless "$@"; }
need_programs() { SCRIPT_NAME=$check script_need_programs "$build" "$@"; }

verdict() {
  local status=$1 name=$2 result=$3 summary=$4
  if [ "$status" = 0 ]; then
    echo "$name: $summary, $(echo "$result" | tail -n 1)"
    agreed+=("$name")
  else
    echo "$name: DIFFERS"
    echo "$result" | head -n 10
    failed+=("$name")
  fi
}

finish() {
  echo "$check: ${#agreed[@]} agree${agreed[*]:+: ${agreed[*]}}"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "$check: ${#failed[@]} failed: ${failed[*]}"
    exit 1
  fi
  exit 0
}
