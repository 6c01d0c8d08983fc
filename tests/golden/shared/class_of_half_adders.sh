# A class of submissions of the half adder: one right, one with the sum
# gate wrong, one that does not read, odd names, and files that are no
# circuits.
ha='INPUT A 1
INPUT B 2
OUTPUT S 3
OUTPUT C 4
XOR 2 1 2 3
AND 1 1 2 4
'
printf 'time value\nINPUT A 0 0\nINPUT B 0 0\nINPUT A 10 1\nINPUT B 20 1\nINPUT A 30 0\n' > stimulus.txt
printf '# half adder\ntime S C\n5 0 0\n15 1 0\n25 0 1\n35 1 0\n' > expected.txt
printf '%s' "$ha" > right.txt
printf '%s' "$ha" | sed 's/XOR/OR/' > 'or for "xor" & <sum>.txt'
printf 'INPUT A 1\nOUTPUT S x\n' > broken.txt
printf '%s' "$ha" > -dash.txt
printf '%s' "$ha" > "$(printf 'caf\303\251 \377.txt')"
printf '%s' "$ha" > "$(printf 'tab\there.txt')"
mkdir folder.txt
mkfifo fifo.txt
: > empty.txt
printf 'BIN\0\001\002' > binary.txt
