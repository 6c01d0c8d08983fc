#!/usr/bin/env bash
# check_verilog_names.sh BUILD_DIR
#
# Runs gatesim-verilog's output through Icarus Verilog for names that try to
# become code:
#  - test cases whose base name (and so the dump file's name and the comment
#    at the top) and whose circuit and wire names hold quotes, backslashes,
#    line feeds, comment marks, system tasks, backquotes and control and high
#    bytes: Icarus must compile each, the compiled model must call no system
#    task but $dumpfile, $dumpvars and $finish and hold no module but the
#    circuit and its testbench, and vvp must write the dump under the exact
#    name and no other file;
#  - every reserved word of Verilog-2005, SystemVerilog and Verilog-AMS as a
#    wire name and a circuit name, compiled in each language generation of
#    Icarus.
# Prints "skipped: ..." and exits 0 when iverilog or vvp is missing; exits 1
# naming the case when anything fails, 2 on bad usage.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
verilog=$(cd "$1" && pwd)/gatesim-verilog
. "$(dirname "$0")/../support/script_lib.sh"
script_skip_unless iverilog vvp
if [ ! -x "$verilog" ]; then
  echo "$0: no $verilog" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

controls=$(printf '\001\002\003\004\005\006\007\010\011\013\014\015\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037')
highs=$(printf '\177\200\201\237\240\241\277\300\303\244\337\340\357\360\377')
names=(
  'x"); $fdisplay($fopen("p.sh"), "touch pwned"); $display("'
  $'a\nmodule evil; initial $system("touch pwned"); endmodule\n//'
  'a\b\'
  'a*/b//c/*d'
  '$finish'
  '`define x $system'
  "c${controls}d"
  "h${highs}"
  'wreal'
)

# The name vvp dumps into for a Verilog file named $1.v: every byte that is
# no printable ASCII as _xHH.
dump_name() {
  local LC_ALL=C text=$1 out='' c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ $c == [\ -~] ]]; then out+=$c; else out+=$(printf '_x%02x' "'$c"); fi
  done
  printf '%s.vcd' "$out"
}

n=0
for name in "${names[@]}"; do
  n=$((n + 1))
  dir=$work/case$n
  mkdir -p "$dir"
  # A circuit name and wire names cannot hold white space, a file name no
  # slash.
  word=${name//[[:space:]]/}
  base=${name//\//_}
  printf 'CIRCUIT %s\nINPUT %s 1\nINPUT %sb 2\nOUTPUT %sy 3\nAND 1 1 2 3\n' \
    "$word" "$word" "$word" "$word" >"$dir/$base.txt"
  printf 'STIMULUS x\nINPUT %s 0 1\nINPUT %sb 2 1\n' "$word" "$word" >"$dir/${base}_v.txt"
  label="case $n ($(printf '%q' "$name"))"
  if ! (cd "$dir" && "$verilog" -- "$base") >"$dir/log" 2>&1; then
    fail "$label: gatesim-verilog failed: $(cat "$dir/log")"
    continue
  fi
  # Icarus writes the name of its source file into the model unescaped: give
  # it a plain one.
  cp -- "$dir/$base.v" "$dir/model.v"
  if ! (cd "$dir" && iverilog -o run.vvp model.v) >"$dir/log" 2>&1; then
    fail "$label: Icarus cannot compile it: $(cat "$dir/log")"
    continue
  fi
  tasks=$(grep -o '%vpi_call[^"]*"[^"]*"' "$dir/run.vvp" | sed 's/.*"\(.*\)"/\1/' | sort -u | tr '\n' ' ')
  [ "$tasks" = '$dumpfile $dumpvars $finish ' ] || fail "$label: system tasks $tasks"
  scopes=$(grep -c '\.scope module' "$dir/run.vvp")
  [ "$scopes" -eq 2 ] || fail "$label: $scopes module scopes, not 2"
  if ! (cd "$dir" && vvp -n run.vvp) >"$dir/log" 2>&1; then
    fail "$label: vvp failed: $(cat "$dir/log")"
    continue
  fi
  grep -qv '^VCD info: dumpfile' "$dir/log" && fail "$label: vvp printed $(cat "$dir/log")"
  dump=$(dump_name "$base")
  [ -f "$dir/$dump" ] || fail "$label: no dump under the name $(printf '%q' "$dump"): $(cd "$dir" && ls -b)"
  files=$(cd "$dir" && find . -mindepth 1 -printf x | wc -c)
  [ "$files" -eq 7 ] || fail "$label: $files files after the run, not 7: $(cd "$dir" && ls -b)"
done

# A dump file named with --vcd: a string literal with quotes, backslashes and
# what looks like code, opened by vvp under exactly that name.
dir=$work/vcd_option
mkdir -p "$dir"
printf 'INPUT a 1\nOUTPUT y 2\nNOT 1 1 2\n' >"$dir/t.txt"
printf 'S x\nINPUT a 0 1\n' >"$dir/t_v.txt"
vcd='w"); $system("touch pwned"); \\q`x.vcd'
if ! (cd "$dir" && "$verilog" --vcd "$vcd" -o model.v t && iverilog -o run.vvp model.v && vvp -n run.vvp) \
     >"$dir/log" 2>&1; then
  fail "--vcd $(printf '%q' "$vcd"): $(cat "$dir/log")"
elif [ ! -f "$dir/$vcd" ] || [ -e "$dir/pwned" ]; then
  fail "--vcd $(printf '%q' "$vcd"): the dump is not under that name: $(cd "$dir" && ls -b)"
fi

# The reserved words.
keywords=(
  always and assign automatic begin buf bufif0 bufif1 case casex casez cell cmos config deassign
  default defparam design disable edge else end endcase endconfig endfunction endgenerate
  endmodule endprimitive endspecify endtable endtask event for force forever fork function
  generate genvar highz0 highz1 if ifnone incdir include initial inout input instance integer
  join large liblist library localparam macromodule medium module nand negedge nmos nor
  noshowcancelled not notif0 notif1 or output parameter pmos posedge primitive pull0 pull1
  pulldown pullup pulsestyle_ondetect pulsestyle_onevent rcmos real realtime reg release repeat
  rnmos rpmos rtran rtranif0 rtranif1 scalared showcancelled signed small specify specparam
  strong0 strong1 supply0 supply1 table task time tran tranif0 tranif1 tri tri0 tri1 triand
  trior trireg unsigned use uwire vectored wait wand weak0 weak1 while wire wor xnor xor
  accept_on alias always_comb always_ff always_latch assert assume before bind bins binsof bit
  break byte chandle checker class clocking const constraint context continue cover covergroup
  coverpoint cross dist do endchecker endclass endclocking endgroup endinterface endpackage
  endprogram endproperty endsequence enum eventually expect export extends extern final
  first_match foreach forkjoin global iff ignore_bins illegal_bins implements implies import
  inside int interconnect interface intersect join_any join_none let local logic longint
  matches modport nettype new nexttime null package packed priority program property protected
  pure rand randc randcase randsequence ref reject_on restrict return s_always s_eventually
  s_nexttime s_until s_until_with sequence shortint shortreal soft solve static string strong
  struct super sync_accept_on sync_reject_on tagged this throughout timeprecision timeunit type
  typedef union unique unique0 until until_with untyped var virtual void wait_order weak
  wildcard with within
  above abs absdelay absdelta abstol access acos acosh ac_stim aliasparam analog analysis asin
  asinh atan atan2 atanh branch ceil connect connectmodule connectrules continuous cos cosh ddt
  ddt_nature ddx discipline discrete domain driver_update endconnectrules enddiscipline
  endnature endparamset exclude exp final_step flicker_noise floor flow from ground hypot idt
  idt_nature idtmod inf initial_step laplace_nd laplace_np laplace_zd laplace_zp last_crossing
  limexp ln log max merged min nature net_resolution noise_table noise_table_log paramset
  potential pow resolveto sin sinh slew split sqrt tan tanh timer transition units white_noise
  wreal zi_nd zi_np zi_zd zi_zp
  bool wone
)
dir=$work/keywords
mkdir -p "$dir"
{
  echo "CIRCUIT wreal"
  for i in "${!keywords[@]}"; do
    echo "INPUT ${keywords[$i]} $((2 * i))"
    echo "OUTPUT ${keywords[$i]}_ $((2 * i + 1))"
    echo "NOT 1 $((2 * i)) $((2 * i + 1))"
  done
} >"$dir/k.txt"
{
  echo "STIMULUS k"
  for keyword in "${keywords[@]}"; do echo "INPUT $keyword 0 1"; done
} >"$dir/k_v.txt"
if ! (cd "$dir" && "$verilog" k) >"$dir/log" 2>&1; then
  fail "keywords: gatesim-verilog failed: $(cat "$dir/log")"
else
  for generation in "" -g1995 -g2001 -g2005 -g2009 -g2012 -g2005-sv -gverilog-ams; do
    if ! (cd "$dir" && iverilog $generation -o k.vvp k.v) >"$dir/log" 2>&1; then
      fail "keywords: Icarus ${generation:-(default)} cannot compile it: $(head -5 "$dir/log")"
    fi
  done
  (cd "$dir" && iverilog -o k.vvp k.v && vvp -n k.vvp) >"$dir/log" 2>&1 ||
    fail "keywords: vvp failed: $(head -5 "$dir/log")"
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every name compiled as a name: ${#names[@]} hostile cases, ${#keywords[@]} reserved words"
