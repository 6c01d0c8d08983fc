# Names with a tab-free control byte (0x01) and DEL (0x7f), which gatesim's
# reports cannot show; "x_x01" is taken already, so the renamed one differs.
printf 'INPUT(x\001)\nINPUT(x_x01)\nOUTPUT(y\177)\ny\177 = XOR(x\001, x_x01)\n' >names.bench
