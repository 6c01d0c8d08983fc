#!/usr/bin/env bash
# gatesim-check's reports read by each format's real consumer: a class of
# 2-bit comparators with typical mistakes (class_of_comparators.sh) graded in
# every format, and every golden report of tests/golden/check_*:
#   - JSON, Gradescope and PrairieLearn results with Python's json
#     (read_reports.py checks their counts and scores);
#   - JUnit with xmllint (well-formed XML, and valid against junit.xsd, the
#     form CI test reporters read) and Python's XML parser (its counts);
#   - TAP with prove and with tap-parser from npm (read_tap.js).
# A few submissions' scores are checked against figures worked out by hand.
#   usage: check_reports.sh BIN
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/script_lib.sh"
bin=$(cd "$1" && pwd)
golden=$(cd "$here/../golden" && pwd)
script_need_programs "$bin" gatesim-check
script_skip_unless python3 xmllint prove node
[ -d "$here/node_modules/tap-parser" ] || script_skip "tap-parser is not installed (npm ci in tests/course)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# consume FORMAT FILE: the file read by every consumer of its format.
consume() {
  local form=$1 file=$2 out
  case $form in
    json | gradescope | prairielearn)
      python3 "$here/read_reports.py" "$form" "$file" || fail "$file is no $form report" ;;
    junit)
      xmllint --noout "$file" || fail "$file is not well-formed XML"
      xmllint --noout --schema "$here/junit.xsd" "$file" 2>"$work/xmllint.log" ||
        { cat "$work/xmllint.log"; fail "$file is not valid JUnit XML"; }
      python3 "$here/read_reports.py" junit "$file" || fail "$file: JUnit counts" ;;
    tap)
      out=$(prove -e cat "$file" 2>&1)
      if grep -qE 'Parse errors|Bad plan|YAMLish|No plan' <<<"$out"; then
        echo "$out"
        fail "prove cannot read $file"
      fi
      node "$here/read_tap.js" "$file" || fail "tap-parser cannot read $file" ;;
    text) ;;
    *) fail "no consumer for $form" ;;
  esac
}

cd "$work"
# shellcheck source=class_of_comparators.sh
. "$here/class_of_comparators.sh"
"$bin/gatesim-check" --record --until 170 -o cmp2.expected cmp2 || fail "--record"
grade() {
  "$bin/gatesim-check" -j 4 --until 170 "$@" --stimulus cmp2_v.txt cmp2.expected -- "${class[@]}"
}
for form in json junit tap; do
  grade --format "$form" >"class.$form"
  [ $? = 1 ] || fail "--format $form: exit status not 1"
  consume "$form" "class.$form"
done
grade --format junit --per-check >class.per-check.junit
consume junit class.per-check.junit
for form in gradescope prairielearn; do
  grade --format "$form" --results-dir "$form" >/dev/null
  count=0
  for file in "$form"/*/results.json; do
    consume "$form" "$file"
    count=$((count + 1))
  done
  [ "$count" = "${#class[@]}" ] || fail "$form: $count results for ${#class[@]} submissions"
done
# tap-parser's own counts: the passed and failed circuits of the class.
node "$here/read_tap.js" class.tap 4 14 || fail "class.tap: tap-parser's counts"

# Scores worked out by hand (48 checks: 16 rows of LT, EQ and GT).
python3 - "$work" <<'PY' || fail "the scores worked out by hand"
import json, sys, os
work = sys.argv[1]
circuits = {c["name"]: c for c in json.load(open(os.path.join(work, "class.json")))["circuits"]}
def expect(name, status, passed, failed):
    c = circuits[name]
    assert (c["status"], c["passed"], c["failed"]) == (status, passed, failed), (name, c)
    return c
expect("right.txt", "passed", 48, 0)
expect("crlf.txt", "passed", 48, 0)
# EQ by OR instead of AND: wrong where exactly one bit pair is equal, in 8 of
# the 16 vectors.
expect("wrong_gate.txt", "failed", 40, 8)
# No LT: its 16 checks fail, one line says why, EQ and GT score.
c = expect("missing_output.txt", "failed", 32, 16)
assert c["problems"] == ["missing_output.txt has no output LT; the table expects it: 16 checks failed"], c
c = expect("lowercase.txt", "failed", 32, 16)
assert "(it has lt: names are case-sensitive)" in c["problems"][0], c
# The typo drops one AND of LT: a warning, and LT x in 12 rows (those where
# the other term of the OR is 0).
c = expect("typo.txt", "failed", 36, 12)
assert c["warnings"][0]["line"] == 18 and "ADN" in c["warnings"][0]["message"], c
# The loop starts at 80: rows 9..79 (8 rows, 24 checks) pass, the rest are not made.
c = expect("zero_loop.txt", "error", 24, 0)
assert c["not_checked"] == 24 and c["failures"] == [], c
expect("cmp2.v", "error", 0, 0)
gs = json.load(open(os.path.join(work, "gradescope", "missing_output", "results.json")))
assert [(t["name"], t["score"], t["max_score"]) for t in gs["tests"]] == [("EQ", 16, 16), ("GT", 16, 16), ("LT", 0, 16)], gs
pl = json.load(open(os.path.join(work, "prairielearn", "syntax", "results.json")))
assert pl["gradable"] is False and pl["score"] == 0, pl
pl = json.load(open(os.path.join(work, "prairielearn", "wrong_gate", "results.json")))
assert pl["gradable"] is True and abs(pl["score"] - 40 / 48) < 1e-9, pl
PY

# Equivalence with the reference, in every format; each counterexample run
# through gatesim-check shows the difference: the submission fails its
# table, the reference passes it.
for form in json junit tap; do
  "$bin/gatesim-check" --equiv cmp2.txt --format "$form" -- "${class[@]}" >"equiv.$form"
  consume "$form" "equiv.$form"
done
"$bin/gatesim-check" -q --equiv cmp2.txt --counterexample cex -- "${class[@]}" >equiv.txt
for table in cex/*.expected; do
  name=$(basename "$table" .expected)
  circuit=$(ls -d -- "$name".* | head -n 1)
  if "$bin/gatesim-check" --until 170 --circuit "$circuit" --stimulus "cex/${name}_v.txt" "$table" >/dev/null 2>&1; then
    fail "the counterexample of $circuit does not fail it"
  fi
  "$bin/gatesim-check" --until 170 --circuit cmp2.txt --stimulus "cex/${name}_v.txt" "$table" >/dev/null ||
    fail "the counterexample of $circuit fails the reference"
done
# wrong_gate, swapped and typo differ in a vector; the others lack an output.
[ "$(ls cex/*.expected | wc -l)" = 3 ] || fail "not 3 counterexamples: $(ls cex)"

# The timing violations of an imported counter clocked too fast, in every
# format: a circuit whose cell map names a cell with markup in its name, and
# one without a cell map (no timing checks, no timing member).
counter=$golden/check_timing_violations
cp "$counter/t.txt" fast.txt
sed 's/^q\[0\] /<q\&"0'"'"'> /' "$counter/t.cells" >fast.cells
cp "$counter/t.txt" nocells.txt
timing_class() {
  "$bin/gatesim-check" --timing-errors --stimulus "$counter/t_v.txt" "$@" "$counter/table.txt" \
    fast.txt nocells.txt
}
for form in text json junit tap; do
  timing_class --format "$form" >"timing.$form"
  consume "$form" "timing.$form"
done
timing_class --format junit --per-check >timing.per-check.junit
consume junit timing.per-check.junit
for form in gradescope prairielearn; do
  timing_class --format "$form" --results-dir "timing.$form" >/dev/null
  consume "$form" "timing.$form/fast/results.json"
done
python3 - <<'PY' || fail "the timing violations in the reports"
import json, re
import xml.etree.ElementTree as ElementTree
name = '<q&"0\'>'
first = "timing violation: setup at q[1]: D changed at 2, 2 before the rising edge of clk at 4 (setup 3)"
text = open("timing.text").read()
assert text.startswith("fast.txt: 23 passed, 5 failed, 26 timing violations\n"), text
assert "  " + first + "\n" in text and "  26 timing violations, the first 20 listed\n" in text, text
assert "nocells.txt: 23 passed, 5 failed\n" in text, text
fast, nocells = json.load(open("timing.json"))["circuits"]
assert fast["timing"]["count"] == 26 and fast["timing"]["failed"] is True, fast
assert len(fast["timing"]["violations"]) == 20, fast
assert fast["timing"]["violations"][0] == first[len("timing violation: "):], fast
assert any(v.startswith("setup at " + name + ":") for v in fast["timing"]["violations"]), fast
assert "timing" not in nocells, nocells
case = ElementTree.parse("timing.junit").getroot().find("testsuite").find("testcase")
out = case.find("system-out").text
assert case.find("failure").get("message") == "23 passed, 5 failed, 26 timing violations", case
assert first in out and ("setup at " + name) in out, out
suite = ElementTree.parse("timing.per-check.junit").getroot().find("testsuite")
timing = [c for c in suite.findall("testcase") if c.get("name") == "timing checks"]
assert len(timing) == 1 and timing[0].find("failure").get("message") == "26 timing violations", suite
block = open("timing.tap").read().split("not ok 1 - fast.txt\n")[1].split("  ...\n")[0]
assert "  timing:\n    - message: " + json.dumps(first) in block, block
grade = json.load(open("timing.gradescope/fast/results.json"))
assert first in grade["output"] and ("setup at " + name) in grade["output"], grade
pl = json.load(open("timing.prairielearn/fast/results.json"))
assert first in pl["output"] and pl["message"].endswith(", 26 timing violations"), pl
PY

# Every golden report, by the format its case asks for.
for case in "$golden"/check_*/; do
  [ -f "$case/args" ] || continue
  grep -qx -- '--activity' "$case/args" && continue  # a table of activity, no grading report
  form=$(grep -A1 -x -- '--format' "$case/args" | tail -n 1)
  [ -n "$form" ] || form=text
  [ -f "$case/status" ] && [ "$(cat "$case/status")" = 2 ] && [ ! -s "$case/stdout" ] && continue
  if [ -d "$case/expected.out" ]; then
    while IFS= read -r -d '' file; do consume "$form" "$file"; done \
      < <(find "$case/expected.out" -name results.json -print0)
  elif [ -s "$case/stdout" ] && [ "$form" != text ]; then
    consume "$form" "$case/stdout"
  fi
done
[ "$failed" = 0 ] && echo "$SCRIPT_NAME: every report read by its consumers"
exit $failed
