# A circuit file whose name holds an escape sequence of the terminal.
printf "CIRCUIT t\nINPUT a 1\nOUTPUT q 2\nNOT 1 1 2\n" > "$(printf 'c\033]0;x\a.txt')"
