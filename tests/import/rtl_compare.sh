# shellcheck shell=bash
# Verilog designs simulated twice with the same stimulus: Icarus Verilog runs
# the Verilog as written (RTL), gatesim the gates that Yosys and
# gatesim-import make of it; every output must agree at the samples. Sourced
# after common.sh, with $build set; the caller makes $work.
#   compare_with_rtl NAME FILES CLOCK RESET [INPUT...]
#       NAME is the top module, FILES its Verilog files (comma-separated,
#       the top's first), CLOCK its clock input or -, RESET its reset as
#       NAME=ACTIVE (ACTIVE from 0 to 100, the other value after) or -, and
#       the INPUTs take random values, a bus by its name, but INPUT:FROM:TO,
#       which is 1 from FROM to TO and 0 else. Records the
#       verdict (common.sh) under NAME, in the folder $work/NAME.
# The stimulus BASE_v.txt comes from gatesim-stimulus: the clock of period 80
# whose rising edges are at 70, 150, 230, ..., and random inputs that change
# at 0, 80, 160, ..., 10 after an edge, while the clock is high (a flip-flop
# must not take them until the next rising edge). A testbench made from it
# drives the RTL and prints the outputs at 149, 229, ..., just before each
# edge and each new vector; those lines become the table of expected values
# that gatesim-check compares the gates with.

rtl_period=80
rtl_first_edge=70
rtl_first_sample=149  # just before the edge at 150, the first after the reset
rtl_until=2470

# The stimulus BASE_v.txt for the circuit BASE.txt, with what gatesim-import
# set kept: the constants ($-names) and the power-on input, which gives the
# flip-flops the initial values of the RTL. ARGS: BASE CLOCK RESET INPUT...
rtl_make_stimulus() {
  local base=$1 clock=$2 reset=$3
  shift 3
  local options=()
  [ "$clock" != - ] && options+=(--clock "$clock:$rtl_period:$rtl_first_edge")
  [ "$reset" != - ] && options+=(--pulse "${reset%=*}:0:100:${reset#*=}")
  local input random=()
  for input in "$@"; do
    case "$input" in
      *:*) options+=(--pulse "$input") ;;
      *) random+=("$input") ;;
    esac
  done
  if [ ${#random[@]} -gt 0 ]; then
    options+=(--random "$(IFS=,; echo "${random[*]}")" --period "$rtl_period" --seed 7)
  fi
  grep -E '^INPUT (\$|power_on )' "${base}_v.txt" >constants.tmp
  "$build/gatesim-stimulus" --others none --until "$rtl_until" "${options[@]}" \
    -o stimulus.tmp "$base" || return 1
  { head -n 1 stimulus.tmp; cat constants.tmp; tail -n +2 stimulus.tmp; } >"${base}_v.txt"
}

# A testbench for module BASE that applies the records of BASE_v.txt (but
# those of the inputs that the import added) at their times (in the order of the file within a time) and prints "TIME
# BITS..." for every output at the samples; the columns of the table go to
# header.tmp.
rtl_make_testbench() {
  local base=$1
  awk -v base="$base" -v first="$rtl_first_sample" -v period="$rtl_period" \
      -v until="$rtl_until" '
    function port(name) { sub(/\[[0-9]+\]$/, "", name); return name }
    # The inputs that gatesim-import adds, which the RTL has not.
    function added(name) { return name ~ /^\$/ || name == "power_on" }
    function note(name, list,   p, bit) {
      p = port(name)
      bit = name
      if (bit ~ /\]$/) { sub(/.*\[/, "", bit); sub(/\]$/, "", bit); bit += 1 } else bit = 0
      if (!(p in width)) { order[++count] = p; kind[p] = list }
      if (bit > width[p]) width[p] = bit
      if (!(p in width) || width[p] == "") width[p] = bit
    }
    FNR == NR {
      if (($1 == "INPUT" || $1 == "OUTPUT") && !added($2)) note($2, $1)
      next
    }
    $1 == "INPUT" && !added($2) { record[++records] = $3 " " $2 " " $4 }
    END {
      print "`timescale 1ns/1ns"
      print "module " base "_tb;"
      outputs = ""
      for (i = 1; i <= count; ++i) {
        p = order[i]
        range = width[p] > 0 ? "[" width[p] - 1 ":0] " : ""
        print "  " (kind[p] == "INPUT" ? "reg " : "wire ") range p ";"
        connections = connections (i > 1 ? ", " : "") "." p "(" p ")"
        if (kind[p] == "OUTPUT") { outputs = outputs ", " p; formats = formats " %b" }
      }
      print "  " base " dut(" connections ");"
      print "  initial begin"
      now = 0
      for (i = 1; i <= records; ++i) {
        split(record[i], f, " ")
        if (f[1] + 0 > now) { print "    #" f[1] - now ";"; now = f[1] + 0 }
        print "    " f[2] " = 1'\''b" f[3] ";"
      }
      print "  end"
      print "  initial begin"
      print "    #" first ";"
      print "    forever begin"
      print "      $display(\"%0t" formats "\", $time" outputs ");"
      print "      #" period ";"
      print "    end"
      print "  end"
      print "  initial #" until " $finish;"
      print "endmodule"
      # The columns of the table, for the awk that reads the display lines.
      for (i = 1; i <= count; ++i) {
        p = order[i]
        if (kind[p] != "OUTPUT") continue
        if (width[p] == 0) header = header " " p
        else for (b = width[p] - 1; b >= 0; --b) header = header " " p "[" b "]"
      }
      print "time" header >"header.tmp"
    }' "$base.txt" <(tail -n +2 "${base}_v.txt" | sort -s -n -k 3,3) >"${base}_tb.v"
}

compare_with_rtl() {
  local name=$1 files=$2 clock=$3 reset=$4
  shift 4
  local sources=()
  IFS=, read -r -a sources <<<"$files"
  mkdir "$work/$name"
  cd "$work/$name" || exit 2
  # The stimulus of the import holds the constants.
  if ! "$build/gatesim-import" --stimulus random --period 1 --seed 1 --until 0 \
         --top "$name" -o "$name" "${sources[@]}" 2>import.err; then
    echo "$name: FAILED: gatesim-import (its messages below)"
    head -n 10 import.err
    failed+=("$name")
    return
  fi
  if ! rtl_make_stimulus "$name" "$clock" "$reset" "$@" 2>stimulus.err; then
    echo "$name: FAILED: gatesim-stimulus"
    head -n 5 stimulus.err
    failed+=("$name")
    return
  fi
  rtl_make_testbench "$name"
  if ! iverilog -o tb.vvp "${sources[@]}" "${name}_tb.v" 2>icarus.err ||
     ! vvp -n tb.vvp >tb.out 2>>icarus.err; then
    echo "$name: FAILED: Icarus Verilog"
    head -n 5 icarus.err
    failed+=("$name")
    return
  fi
  {
    echo "# values of the RTL in Icarus Verilog, just before each rising edge"
    cat header.tmp
    awk '/^[0-9]+ / { row = $1; for (i = 2; i <= NF; ++i) row = row " " join($i); print row }
         function join(bits,   text, k) {
           text = substr(bits, 1, 1)
           for (k = 2; k <= length(bits); ++k) text = text " " substr(bits, k, 1)
           return text
         }' tb.out
  } >"$name.expected"
  # A register without a reset (a word of the register file) is x in the
  # RTL until it is written: no check there. Every other value is checked.
  local unknown note="" samples result
  unknown=$(grep -E '^[0-9]+ ' "$name.expected" | tr -cd 'xz' | wc -c)
  sed -i -E '/^[0-9]+ /s/ [xz]/ -/g; /^[0-9]+ /s/ [xz]/ -/g' "$name.expected"
  [ "$unknown" -gt 0 ] && note=" ($unknown values x in the RTL, not checked)"
  samples=$(grep -c -E '^[0-9]+ ' "$name.expected")
  result=$("$build/gatesim-check" --until "$rtl_until" "$name" "$name.expected" 2>&1)
  verdict $? "$name" "$result$note" \
    "$(grep -c -E '^(AND|OR|XOR|NAND|NOR|XNOR|NOT) ' "$name.txt") gates, $samples samples"
}
