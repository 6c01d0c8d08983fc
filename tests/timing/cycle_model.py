#!/usr/bin/env python3
"""A cycle-level model of an ISCAS-89 netlist: at each rising edge of the
clock every flip-flop takes the value its D has just before the edge, and
the logic between edges has no delay. Writes the table of expected values
that gatesim-check reads: a row just before each rising edge from the
second on, a column for each output and for each flip-flop's Q (wire:N,
from the cell map).

  cycle_model.py NETLIST.bench BASE

reads BASE_v.txt (the stimulus, with its clock `clock` and the power-on
input, the flip-flops starting at 0) and BASE.cells, and writes the table
to standard output."""

import re
import sys

GATES = {
    "AND": lambda v: int(all(v)),
    "NAND": lambda v: int(not all(v)),
    "OR": lambda v: int(any(v)),
    "NOR": lambda v: int(not any(v)),
    "XOR": lambda v: sum(v) % 2,
    "XNOR": lambda v: 1 - sum(v) % 2,
    "NOT": lambda v: 1 - v[0],
    "BUFF": lambda v: v[0],
    "BUF": lambda v: v[0],
}


def read_bench(path):
    inputs, outputs, flops, gates = [], [], {}, {}
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.match(r"(INPUT|OUTPUT)\((.+)\)$", line)
        if m:
            (inputs if m.group(1) == "INPUT" else outputs).append(m.group(2).strip())
            continue
        m = re.match(r"(\S+)\s*=\s*(\w+)\((.*)\)$", line)
        name, kind, args = m.group(1), m.group(2).upper(), [a.strip() for a in m.group(3).split(",")]
        if kind == "DFF":
            flops[name] = args[0]
        else:
            gates[name] = (GATES[kind], args)
    return inputs, outputs, flops, gates


def read_stimulus(path):
    records = {}
    for line in open(path):
        fields = line.split()
        if len(fields) == 4 and fields[0] == "INPUT":
            records.setdefault(fields[1], []).append((int(fields[2]), fields[3]))
    return records


def value_at(records, time):
    value = None
    for t, v in records:
        if t > time:
            break
        value = v
    return int(value) if value in ("0", "1") else 0


def main():
    bench, base = sys.argv[1], sys.argv[2]
    inputs, outputs, flops, gates = read_bench(bench)
    records = read_stimulus(base + "_v.txt")
    q_wire = {}
    for line in open(base + ".cells"):
        if line.startswith("#"):
            continue
        fields = line.split()
        q_wire[fields[0]] = next(f[2:] for f in fields if f.startswith("q="))
    clock = records["clock"]
    edges = [t for (t, v), (_, before) in zip(clock[1:], clock) if v == "1" and before == "0"]
    if clock and clock[0] == (0, "1"):
        edges.insert(0, 0)

    state = {name: 0 for name in flops}

    def evaluate(time):
        values = dict(state)
        for name in inputs:
            values[name] = value_at(records.get(name, []), time)

        def signal(name):
            if name not in values:
                kind, args = gates[name]
                values[name] = kind([signal(a) for a in args])
            return values[name]

        return signal

    columns = ["wire:" + q_wire[name] for name in flops]
    print("# the cycle-level model of " + bench)
    print("time " + " ".join(columns))
    for k, edge in enumerate(edges):
        if k > 0:
            print(str(edge - 1) + " " + " ".join(str(state[name]) for name in flops))
        signal = evaluate(edge - 1)
        state = {name: signal(d) for name, d in flops.items()}


if __name__ == "__main__":
    sys.setrecursionlimit(100000)
    main()
