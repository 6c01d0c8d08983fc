# A netlist whose name holds a control byte, with an error on line 2.
printf 'INPUT(a)\nb = FROB(a)\n' >"$(printf 'x\001.bench')"
