# A class linted in one run: a clean circuit, one with warnings, a circuit
# imported from a Yosys hierarchy (buffers that reach no output), a
# non-ASCII CIRCUIT name, a binary file, a directory, a missing file, and
# a path ending in .txt that is given as it is.
printf 'CIRCUIT half\nINPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\nXOR 2 1 2 3\nAND 1 1 2 4\n' > clean.txt
printf 'CIRCUIT caf\303\251\nINPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\nXOR 2 1 2 3\nAND 1 1 2 4\n' > named.txt
printf 'INPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\nXOR 2 1 2 3\nADN 1 1 2 4\n' > typo.txt
printf 'INPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\nXOR 2 1 2 3\nAND 1 1 2 4\nAND 0 1 1 9\nAND 0 9 9 10\nOR 0 2 2 11\nNOT 1 2 12\n' > yosys.txt
printf 'BIN\0\001\002' > binary.txt
mkdir folder.txt
printf 'time value\nINPUT A 0 0\nINPUT B 0 0\nINPUT A 10 1\nINPUT B 200 1\n' > stimulus.txt
