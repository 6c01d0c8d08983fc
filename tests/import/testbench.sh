# The testbench of the checks against Icarus Verilog on the RTL; sourced.

# A testbench for module BASE that applies the records of BASE_v.txt (but
# those of the inputs that the import added: constants and the power-on
# input) at their times (in the order of the file within a time) and prints "TIME
# BITS..." for every output at FIRST, FIRST + PERIOD, ... up to UNTIL, into
# BASE_tb.v; the columns of the matching table of expected values go to
# header.tmp.
#   make_testbench BASE FIRST PERIOD UNTIL
make_testbench() {
  local base=$1 first=$2 period=$3 until=$4
  awk -v base="$base" -v first="$first" -v period="$period" -v until="$until" '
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

# The table of expected values BASE.expected from the testbench's output
# tb.out and header.tmp: a row for each sample, an x or z of the RTL as '-'
# (not checked). Sets `unknown` to the number of such values and `samples`
# to the number of rows.
make_expected() {
  local base=$1
  {
    echo "# values of the RTL in Icarus Verilog, just before each rising edge"
    cat header.tmp
    awk '/^[0-9]+ / { row = $1; for (i = 2; i <= NF; ++i) row = row " " join($i); print row }
         function join(bits,   text, k) {
           text = substr(bits, 1, 1)
           for (k = 2; k <= length(bits); ++k) text = text " " substr(bits, k, 1)
           return text
         }' tb.out
  } >"$base.expected"
  unknown=$(grep -E '^[0-9]+ ' "$base.expected" | tr -cd 'xz' | wc -c)
  sed -i -E '/^[0-9]+ /s/ [xz]/ -/g; /^[0-9]+ /s/ [xz]/ -/g' "$base.expected"
  samples=$(grep -c -E '^[0-9]+ ' "$base.expected")
}
