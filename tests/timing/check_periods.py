#!/usr/bin/env python3
"""The timing checks against the values a circuit computes, period by period.

An imported circuit (BASE.txt and its cell map BASE.cells) is clocked at each
period given, its inputs random, changed at every falling edge of the clock;
its flip-flops' Q are sampled just before each rising edge (gatesim-check
--record) and compared with a cycle-level model of the same circuit: the gates
outside the cells evaluated at once in three-valued logic, each cell an ideal
flip-flop that takes D at the edge. Then:

  - at every period where a sampled value is wrong (or the run races until
    the engine stops it), gatesim-vcd reports a timing violation;
  - at every period from --safe on, every value is right and gatesim-vcd
    reports none, other than "x after power-on" (a register the model leaves
    x too, as the circuit has no reset).

usage: check_periods.py BUILD_DIR BASE PERIODS [--safe P] [--cycles N] [--seed S]
PERIODS is a list such as 4-20,30,40 (each even). Prints a line per period.
"""

import random
import re
import subprocess
import sys


def periods_of(text):
    out = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1, 2))
        else:
            out.append(int(part))
    return out


def ranges(text):
    wires = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            wires.extend(range(int(a), int(b) + 1))
        else:
            wires.append(int(part))
    return wires


X = 2


def gate(kind, a, b):
    if kind in ("NOT", "INVERTER"):
        return X if a == X else 1 - a
    if kind == "BUFF":
        return a
    if kind in ("AND", "NAND"):
        v = 0 if 0 in (a, b) else (X if X in (a, b) else 1)
    elif kind in ("OR", "NOR"):
        v = 1 if 1 in (a, b) else (X if X in (a, b) else 0)
    else:  # XOR, XNOR
        v = X if X in (a, b) else a ^ b
    if kind in ("NAND", "NOR", "XNOR"):
        v = X if v == X else 1 - v
    return v


class Model:
    """The circuit's logic outside its cells, and the cells as ideal flip-flops."""

    def __init__(self, base):
        self.inputs = {}
        self.gates = {}  # out wire: (kind, inputs)
        for line in open(base + ".txt"):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "INPUT":
                self.inputs[words[1]] = int(words[2])
            elif words[0] in ("NOT", "INVERTER", "BUFF"):
                self.gates[int(words[3])] = (words[0], [int(words[2])])
            elif words[0] in ("AND", "OR", "XOR", "NAND", "NOR", "XNOR"):
                self.gates[int(words[4])] = (words[0], [int(words[2]), int(words[3])])
        self.cells = []
        for line in open(base + ".cells"):
            if line.startswith("#"):
                continue
            fields = dict(f.split("=", 1) for f in line.split()[3:])
            assert line.split()[1] == "flipflop" and line.split()[2] == "rising", line
            assert "set" not in fields and "reset" not in fields and "init" not in fields, line
            cell = {"d": int(fields["d"]), "q": int(fields["q"]), "qn": int(fields["qn"]),
                    "clock": int(fields["clock"])}
            for w in ranges(fields["gates"]):
                del self.gates[w]
            self.cells.append(cell)
        clocks = {c["clock"] for c in self.cells}
        assert len(clocks) == 1, clocks
        self.clock = clocks.pop()
        self.clock_name = next(n for n, w in self.inputs.items() if w == self.clock)
        self.data_inputs = sorted(n for n in self.inputs if n != self.clock_name)

    def evaluate(self, state, inputs):
        values = {self.inputs[n]: v for n, v in inputs.items()}
        for cell, q in zip(self.cells, state):
            values[cell["q"]] = q
            values[cell["qn"]] = X if q == X else 1 - q

        def value(w):
            if w in values:
                return values[w]
            stack = [w]
            while stack:
                top = stack[-1]
                if top in values:
                    stack.pop()
                    continue
                kind, ins = self.gates[top]
                missing = [i for i in ins if i not in values]
                if missing:
                    stack.extend(missing)
                    continue
                values[top] = gate(kind, values[ins[0]], values[ins[-1]])
                stack.pop()
            return values[w]

        return [value(c["d"]) for c in self.cells]


def main():
    args = sys.argv[1:]
    options = {"--safe": None, "--cycles": "40", "--seed": "1"}
    plain = []
    while args:
        a = args.pop(0)
        if a in options:
            options[a] = args.pop(0)
        else:
            plain.append(a)
    build, base, periods = plain[0], plain[1], periods_of(plain[2])
    safe = int(options["--safe"]) if options["--safe"] else None
    cycles = int(options["--cycles"])
    model = Model(base)
    rng = random.Random(int(options["--seed"]))
    vectors = [{n: rng.randint(0, 1) for n in model.data_inputs} for _ in range(cycles)]
    # The cycle-level states after each edge.
    states = []
    state = [X] * len(model.cells)
    for k in range(cycles):
        state = model.evaluate(state, vectors[k])
        states.append(state)
    failed = False
    columns = ",".join("wire:%d" % c["q"] for c in model.cells)
    for p in periods:
        half = p // 2
        until = cycles * p + half
        lines = ["STIMULUS " + base.split("/")[-1]]
        for k in range(cycles + 1):
            lines.append("INPUT %s %d 0" % (model.clock_name, k * p))
            if k < cycles:
                for n in model.data_inputs:
                    lines.append("INPUT %s %d %d" % (n, k * p, vectors[k][n]))
            lines.append("INPUT %s %d 1" % (model.clock_name, k * p + half))
        with open(base + "_v.txt", "w") as f:
            f.write("\n".join(lines) + "\n")
        # Q after edge k (at k * p + half) is sampled just before edge k + 1.
        times = [(k + 1) * p + half - 1 for k in range(cycles)]
        table = subprocess.run([build + "/gatesim-check", "--record", "--until", str(until),
                                "--at", ",".join(map(str, times)), "--columns", columns, base],
                               capture_output=True, text=True)
        # A run that races until the engine stops it counts as wrong.
        stopped = table.returncode != 0
        assert not stopped or "runaway events" in table.stderr, table.stderr
        rows = [l.split() for l in table.stdout.splitlines() if l and not l.startswith("#")][1:]
        wrong = 1 if stopped else 0
        for k, row in enumerate(rows):
            got = [X if v == "x" else int(v) for v in row[1:]]
            wrong += sum(1 for a, b in zip(got, states[k]) if a != b)
        run = subprocess.run([build + "/gatesim-vcd", "--no-save", "-o", "-", "--until", str(until),
                              base], capture_output=True, text=True)
        counted = re.search(r": (\d+) timing violations, the first \d+ shown: (.*)", run.stderr)
        shown = [l for l in run.stderr.splitlines() if ": timing violation: " in l]
        violations = int(counted.group(1)) if counted else len(shown)
        x = re.search(r"(\d+) x after power-on", counted.group(2)) if counted else None
        x_count = int(x.group(1)) if x else sum(": timing violation: x after" in l for l in shown)
        timing = violations - x_count
        print("period %d: %s, %d timing violations" %
              (p, "stopped by the engine" if stopped else "%d of %d sampled values wrong" %
               (wrong, len(rows) * len(model.cells)), violations))
        if wrong > 0 and violations == 0:
            print("FAIL: period %d gives wrong values and no timing violation" % p)
            failed = True
        if safe is not None and p >= safe and (wrong > 0 or timing > 0):
            print("FAIL: period %d is safe, yet %d values are wrong and %d violations other than x"
                  " after power-on are reported" % (p, wrong, timing))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
