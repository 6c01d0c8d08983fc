#!/usr/bin/env bash
# The reports of gatesim-check for a class with hostile file names are well
# formed where real parsers read them: JSON and the Gradescope results with
# Python's json, JUnit with its XML parser (names and counts), TAP by its
# plan and test lines; and the timing violations of a circuit with a cell
# map in each of them. Skipped without python3.
#   usage: report_formats.sh BIN
set -u
bin=$(cd "$1" && pwd)
golden=$(cd "$(dirname "$0")/../golden" && pwd)
if ! command -v python3 >/dev/null 2>&1; then
  echo "skipped: python3 is missing"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The class of the golden cases, and more of the right circuit under
# hostile names.
source "$golden/shared/class_of_half_adders.sh"
hostile=(
  'quote".txt' "apos'.txt" 'amp&lt;.txt' '<tag>.txt' ']]>.txt' '--.txt' '#hash.txt'
  "$(printf 'tab\there.txt')" "$(printf 'cr\rhere.txt')" "$(printf 'bad\377byte.txt')"
  "$(printf 'caf\303\251.txt')" '\back\slash.txt' 'ok # not a directive.txt'
)
for name in "${hostile[@]}"; do cp -- right.txt "$name"; done
circuits=(right.txt broken.txt folder.txt "${hostile[@]}")
expected_count=${#circuits[@]}
failed=0
for format in json gradescope junit tap; do
  "$bin/gatesim-check" -q --format "$format" --stimulus stimulus.txt expected.txt -- "${circuits[@]}" \
    >"report.$format"
  status=$?
  if [ "$status" != 1 ]; then
    echo "FAIL: --format $format exited with $status, not 1"
    failed=1
  fi
  if ! python3 - "$format" "report.$format" "$expected_count" <<'PY'
import json, re, sys
import xml.dom.minidom
form, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(path, "rb").read()
text = data.decode("utf-8")  # every report is UTF-8
names = []
if form == "json":
    doc = json.loads(text)
    names = [c["name"] for c in doc["circuits"]]
    assert doc["summary"]["circuits"] == count, doc["summary"]
    assert doc["summary"]["errors"] == 2, doc["summary"]
elif form == "gradescope":
    doc = json.loads(text)
    names = [t["name"] for t in doc["tests"]]
    assert all(set(t) >= {"name", "score", "max_score", "output"} for t in doc["tests"])
    assert doc["score"] == sum(t["score"] for t in doc["tests"])
elif form == "junit":
    doc = xml.dom.minidom.parseString(data)
    names = [c.getAttribute("name") for c in doc.getElementsByTagName("testcase")]
    assert len(doc.getElementsByTagName("error")) == 2
elif form == "tap":
    lines = text.split("\n")
    assert lines[0] == "TAP version 13" and lines[1] == "1..%d" % count, lines[:2]
    tests = [l for l in lines if re.match(r"(not )?ok \d+ ", l)]
    names = [re.sub(r"^(not )?ok \d+ - ", "", l) for l in tests]
    assert [int(re.match(r"(?:not )?ok (\d+)", l).group(1)) for l in tests] == list(range(1, count + 1))
    # No unescaped '#' in a description: it would start a directive.
    assert all(re.search(r"(?<!\\)#", n) is None for n in names), names
assert len(names) == count, (len(names), names)
for n in names:
    assert not any(ord(ch) < 0x20 for ch in n), repr(n)
last = text.rstrip("\n").split("\n")[-1]
assert "%d circuits: " % count in last, last
PY
  then
    echo "FAIL: --format $format is not well formed (report.$format above)"
    cat "report.$format"
    failed=1
  fi
done

# The timing violations of an imported counter clocked too fast, in every
# format: one circuit whose cell map names a cell with markup in its name,
# one with no cell map (no timing checks, no timing member).
counter=$golden/check_timing_violations
cp "$counter/t.txt" 'fast.txt'
sed 's/^q\[0\] /<q\&"0'"'"'> /' "$counter/t.cells" >'fast.cells'
cp "$counter/t.txt" 'nocells.txt'
for format in text json gradescope junit tap; do
  "$bin/gatesim-check" --timing-errors --format "$format" --stimulus "$counter/t_v.txt" \
    "$counter/table.txt" fast.txt nocells.txt >"timing.$format"
  if ! python3 - "$format" "timing.$format" <<'PY'
import json, re, sys
import xml.dom.minidom
form, path = sys.argv[1], sys.argv[2]
text = open(path, "rb").read().decode("utf-8")
name = '<q&"0\'>'
first = "timing violation: setup at q[1]: D changed at 2, 2 before the rising edge of clk at 4 (setup 3)"
if form == "text":
    assert text.startswith("fast.txt: 23 passed, 5 failed, 26 timing violations\n"), text
    assert "  " + first + "\n" in text and "  26 timing violations, the first 20 listed\n" in text
    assert "nocells.txt: 23 passed, 5 failed\n" in text
elif form == "json":
    fast, nocells = json.loads(text)["circuits"]
    assert fast["timing"]["count"] == 26 and fast["timing"]["failed"] is True, fast
    assert len(fast["timing"]["violations"]) == 20
    assert fast["timing"]["violations"][0] == first[len("timing violation: "):]
    assert any(v.startswith("setup at " + name + ":") for v in fast["timing"]["violations"])
    assert "timing" not in nocells, nocells
elif form == "gradescope":
    fast = json.loads(text)["tests"][0]
    assert first in fast["output"] and ("setup at " + name) in fast["output"], fast["output"]
elif form == "junit":
    doc = xml.dom.minidom.parseString(text.encode("utf-8"))
    failure = doc.getElementsByTagName("failure")[0]
    body = failure.firstChild.data
    assert failure.getAttribute("message") == "23 passed, 5 failed, 26 timing violations"
    assert first in body and ("setup at " + name) in body, body
elif form == "tap":
    block = text.split("not ok 1 - fast.txt\n")[1].split("  ...\n")[0]
    assert '  timing:\n    - "' + first + '"' in block, block
    line = json.loads(re.search(r'- ("timing violation: setup at <q.*)', block).group(1))
    assert line.startswith("timing violation: setup at " + name), line
PY
  then
    echo "FAIL: --format $format does not carry the timing violations (timing.$format above)"
    cat "timing.$format"
    failed=1
  fi
done
exit $failed
