"""Reads gatesim-check's reports as their consumers do, and checks that they
hold together: JSON with Python's json, JUnit with Python's XML parser (its
counts against its test cases), the results.json of Gradescope and
PrairieLearn against what those autograders take.

    python3 read_reports.py FORMAT FILE...

FORMAT is json, junit, gradescope or prairielearn. Exits 1, naming the file
and what is wrong, at the first report that does not hold together."""
import json
import sys
import xml.etree.ElementTree as ElementTree


def number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def read_json(path, doc):
    circuits = doc["circuits"]
    summary = doc["summary"]
    assert summary["circuits"] == len(circuits), summary
    for key, status in (("passed", "passed"), ("failed", "failed"), ("errors", "error")):
        assert summary[key] == sum(c["status"] == status for c in circuits), (key, summary)
    for c in circuits:
        assert c["status"] in ("passed", "failed", "error"), c
        assert (c["reason"] is None) == (c["status"] != "error"), c
        assert all(set(w) == {"file", "line", "message"} for w in c["warnings"]), c
        assert len(c["failures"]) <= c["failed"], c


def read_junit(path, data):
    root = ElementTree.fromstring(data)
    assert root.tag == "testsuites", root.tag
    totals = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0}
    for suite in root.findall("testsuite"):
        cases = suite.findall("testcase")
        counted = {
            "tests": len(cases),
            "failures": sum(c.find("failure") is not None for c in cases),
            "errors": sum(c.find("error") is not None for c in cases),
            "skipped": sum(c.find("skipped") is not None for c in cases),
        }
        for key, value in counted.items():
            assert int(suite.get(key)) == value, (suite.get("name"), key, suite.get(key), value)
            totals[key] += value
        float(suite.get("time"))
    for key, value in totals.items():
        assert int(root.get(key)) == value, ("testsuites", key, root.get(key), value)
    float(root.get("time"))


def read_gradescope(path, doc):
    tests = doc["tests"]
    assert tests, "no tests"
    for test in tests:
        assert isinstance(test["name"], str) and isinstance(test["output"], str), test
        assert number(test["score"]) and number(test["max_score"]), test
        assert 0 <= test["score"] <= test["max_score"], test
        assert test["status"] in ("passed", "failed"), test
    assert abs(doc["score"] - sum(t["score"] for t in tests)) < 1e-9, doc["score"]


def read_prairielearn(path, doc):
    assert isinstance(doc["gradable"], bool), doc
    assert number(doc["score"]) and 0 <= doc["score"] <= 1, doc["score"]
    points = sum(t["points"] for t in doc["tests"])
    most = sum(t["max_points"] for t in doc["tests"])
    for test in doc["tests"]:
        assert 0 <= test["points"] <= test["max_points"], test
    if doc["gradable"]:
        assert abs(doc["score"] - (points / most if most else 0)) < 1e-9, (doc["score"], points, most)
    else:
        assert doc["score"] == 0 and doc["format_errors"], doc


def main():
    form = sys.argv[1]
    for path in sys.argv[2:]:
        data = open(path, "rb").read()
        try:
            text = data.decode("utf-8")  # every report is UTF-8
            if form == "junit":
                read_junit(path, data)
            else:
                globals()["read_" + form](path, json.loads(text))
        except Exception as problem:  # noqa: BLE001 - any fault is the report's
            print("%s (%s): %s: %s" % (path, form, type(problem).__name__, problem))
            sys.exit(1)


main()
