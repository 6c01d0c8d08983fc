#!/usr/bin/env bash
# The documentation runner on its own fixtures: every block of passes.md
# passes, and each block of fails.md (one fault each: stale output, a wrong
# status, a fence that would hide a command, a directive without its reason,
# a command that .ci/run does not hold, a missing tool under CI=true, a
# link to a file or a heading that is not there) fails at its own line.
set -u
here=$(cd "$(dirname "$0")" && pwd)
runner=("python3" "$here/run_docs.py" --bin /nonexistent --ci-script "$here/fixtures/ci_script")
failed=0
cd "$here"
summary=$("${runner[@]}" fixtures/passes.md | tail -n 1)
if [ "$summary" != "3 passed, 0 failed, 2 not run" ]; then
  echo "passes.md: $summary"
  failed=1
fi
expected="4 9 13 17 22 28 32 36 38 44 49 53 53"
actual=$(CI=true "${runner[@]}" fixtures/fails.md | sed -n 's/^fixtures\/fails\.md:\([0-9]*\): FAILED.*/\1/p' |
         sort -n | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "fails.md: failures at lines $actual, expected $expected"
  failed=1
fi
exit $failed
