#!/usr/bin/env bash
# The autograders of examples/course, run as far as they run offline:
#   - Gradescope: run_autograder for a few submissions in a stand-in for
#     /autograder, each results.json read as Gradescope reads it
#     (read_reports.py) with the scores worked out by hand; make_zip.sh's
#     archive holds what Gradescope unpacks; setup.sh is valid bash;
#   - GitHub Classroom: the workflow parses as YAML, every command of its
#     command graders runs in a copy of the template with a right and a
#     wrong full adder (exit status 0, and not 0), and the reporter is given
#     every grader's result.
#   usage: check_autograders.sh BIN
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/script_lib.sh"
bin=$(cd "$1" && pwd)
course=$(cd "$here/../../examples/course" && pwd)
script_need_programs "$bin" gatesim-check gatesim-lint
script_skip_unless python3
python3 -c 'import yaml' 2>/dev/null || script_skip "python3's yaml is not installed (python3-yaml)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# ---- Gradescope ----
bash -n "$course/gradescope/setup.sh" || fail "setup.sh is not valid bash"
grade() {  # NAME [FILE]: the submission FILE as full_adder.txt (none without FILE)
  local root=$work/gradescope/$1
  mkdir -p "$root/source" "$root/submission"
  cp "$course/full_adder_v.txt" "$course/full_adder.expected" "$root/source/"
  [ -n "${2:-}" ] && cp -R "$2" "$root/submission/full_adder.txt"
  AUTOGRADER_ROOT=$root GATESIM_BIN=$bin bash "$course/gradescope/run_autograder" ||
    fail "run_autograder for $1 exited with $?"
  python3 "$here/read_reports.py" gradescope "$root/results/results.json" ||
    fail "$1: results.json is no Gradescope result"
}
grade right "$course/full_adder.txt"
grade two_drivers "$course/submissions/two_drivers.txt"
grade duplicate_input "$course/submissions/duplicate_input.txt"
grade none
python3 - "$work/gradescope" <<'PY' || fail "the Gradescope scores worked out by hand"
import json, os, sys
root = sys.argv[1]
def results(name):
    return json.load(open(os.path.join(root, name, "results", "results.json"), encoding="utf-8"))
# 8 rows of S and Cout: a test each of 8 points.
right = results("right")
assert [(t["name"], t["score"], t["max_score"]) for t in right["tests"]] == [("Cout", 8, 8), ("S", 8, 8)], right
assert right["score"] == 16, right
# Two drivers of Cout: its row at 34 is x.
two = results("two_drivers")
assert two["score"] == 15 and "gatesim-lint:" in two["output"] and "multiple-drivers" in two["output"], two
# A reader warning (the records of B skipped) reaches the student, free.
dup = results("duplicate_input")
assert dup["score"] == 2 and "warning: full_adder_v.txt:3" in dup["output"], dup
none = results("none")
assert none["score"] == 0 and none["tests"][0]["max_score"] == 16, none
assert "cannot be opened" in none["tests"][0]["output"], none
PY
if command -v git >/dev/null 2>&1 && git -C "$course" rev-parse HEAD >/dev/null 2>&1; then
  bash "$course/gradescope/make_zip.sh" "$work/autograder.zip" >/dev/null || fail "make_zip.sh"
  python3 - "$work/autograder.zip" <<'PY' || fail "autograder.zip"
import io, sys, tarfile, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = sorted(archive.namelist())
assert names == ["full_adder.expected", "full_adder_v.txt", "gatesim.tar.gz", "run_autograder", "setup.sh"], names
source = tarfile.open(fileobj=io.BytesIO(archive.read("gatesim.tar.gz")))
assert "gatesim/CMakeLists.txt" in source.getnames()
PY
fi

# ---- GitHub Classroom ----
template=$course/classroom
for file in full_adder_v.txt full_adder.expected; do
  cmp -s "$course/$file" "$template/tests/$file" || fail "classroom/tests/$file is not ../$file"
done
python3 - "$template/.github/workflows/classroom.yml" >"$work/commands.txt" <<'PY' || fail "classroom.yml"
import sys, yaml
workflow = yaml.safe_load(open(sys.argv[1]))
steps = workflow["jobs"]["run-autograding-tests"]["steps"]
graders = [s for s in steps if s.get("uses", "").startswith("classroom-resources/autograding-command-grader@")]
reporter = [s for s in steps if s.get("uses", "").startswith("classroom-resources/autograding-grading-reporter@")]
assert graders and len(reporter) == 1, steps
ids = [s["id"] for s in graders]
assert reporter[0]["with"]["runners"].split(",") == ids, reporter
for i in ids:
    assert reporter[0]["env"][i.upper() + "_RESULTS"] == "${{steps.%s.outputs.result}}" % i, i
for s in graders:
    assert int(s["with"]["max-score"]) > 0 and s["with"]["test-name"], s
    print(s["with"]["command"])
PY
for submission in right wrong; do
  repo=$work/classroom-$submission
  cp -R "$template" "$repo"
  if [ "$submission" = right ]; then
    cp "$course/full_adder.txt" "$repo/full_adder.txt"
  else
    cp "$course/submissions/two_drivers.txt" "$repo/full_adder.txt"
  fi
  while IFS= read -r command; do
    (cd "$repo" && PATH=$bin:$PATH bash -c "$command") >"$work/out.txt" 2>&1
    status=$?
    if [ "$submission" = right ] && [ "$status" != 0 ]; then
      cat "$work/out.txt"
      fail "classroom: \"$command\" fails the right full adder ($status)"
    fi
    if [ "$submission" = wrong ] && [ "$status" = 0 ]; then
      fail "classroom: \"$command\" passes a full adder with two drivers"
    fi
  done <"$work/commands.txt"
done
[ "$failed" = 0 ] && echo "$SCRIPT_NAME: the autograders grade as they should"
exit $failed
