# A class of submissions of a 2-bit comparator (inputs A1 A0 B1 B0, outputs
# LT EQ GT), with the mistakes a teaching assistant meets, written into the
# current folder: the reference, its stimulus (all 16 vectors, 10 time units
# apart) and a submission per line of the table below. Sourced by the
# report tests; `$class` lists the submissions in order.
reference='CIRCUIT cmp2
INPUT A1 1
INPUT A0 2
INPUT B1 3
INPUT B0 4
OUTPUT LT 20
OUTPUT EQ 21
OUTPUT GT 22
NOT 1 1 5
NOT 1 2 6
NOT 1 3 7
NOT 1 4 8
XNOR 1 1 3 9
XNOR 1 2 4 10
AND 1 9 10 21
AND 1 5 3 11
AND 1 6 4 12
AND 1 9 12 13
OR 1 11 13 20
AND 1 1 7 14
AND 1 2 8 15
AND 1 9 15 16
OR 1 14 16 22
'
printf '%s' "$reference" > cmp2.txt
{
  echo 'time value'
  for v in $(seq 0 15); do
    t=$((v * 10))
    echo "INPUT A1 $t $(((v >> 3) & 1))"
    echo "INPUT A0 $t $(((v >> 2) & 1))"
    echo "INPUT B1 $t $(((v >> 1) & 1))"
    echo "INPUT B0 $t $((v & 1))"
  done
} > cmp2_v.txt
# The loop of zero_loop.txt starts to ring when A1 rises, at time 80.
# name | how it is made from the reference: a sed script, or a word in
# capitals for the cases below
submissions=(
  'right.txt|'
  'crlf.txt|s/$/\r/'
  'bom_tabs.txt|BOM'
  'wrong_gate.txt|s/^AND 1 9 10 21/OR 1 9 10 21/'
  'swapped.txt|s/^AND 1 5 3 11/AND 1 5 4 11/'
  'missing_output.txt|/^OUTPUT LT/d'
  'lowercase.txt|s/^OUTPUT LT/OUTPUT lt/'
  'typo.txt|s/^AND 1 9 12 13/ADN 1 9 12 13/'
  'syntax.txt|s/^NOT 1 1 5/NOT 1 x 5/'
  'negative_delay.txt|s/^NOT 1 2 6/NOT -1 2 6/'
  'truncated.txt|TRUNCATE'
  'zero_loop.txt|LOOP'
  'empty.txt|EMPTY'
  'folder.txt|FOLDER'
  'binary.txt|BINARY'
  'cmp2.v|VERILOG'
  "$(printf 'f\303\274r_j\303\274rgen.txt')|"
  "$(printf 'quote\"amp&lt<gt>#hash\tTAB\357\277\276\357\277\277.txt')|s/^OUTPUT EQ/OUTPUT eq/"
)
class=()
for entry in "${submissions[@]}"; do
  name=${entry%%|*}
  how=${entry#*|}
  case $how in
    BOM) printf '\357\273\277%s' "$reference" | tr ' ' '\t' > "$name" ;;
    TRUNCATE) printf '%s' "$reference" | head -c 200 > "$name" ;;
    LOOP) { printf '%s' "$reference"; printf 'AND 0 1 31 32\nNOT 0 32 31\n'; } > "$name" ;;
    EMPTY) : > "$name" ;;
    FOLDER) mkdir "$name" ;;
    BINARY) printf 'BIN\0\001\002' > "$name" ;;
    VERILOG) printf 'module cmp2(input [1:0] a, b, output lt, eq, gt);\n  assign lt = a < b;\nendmodule\n' > "$name" ;;
    *) printf '%s' "$reference" | sed -e "$how" > "$name" ;;
  esac
  class+=("$name")
done
