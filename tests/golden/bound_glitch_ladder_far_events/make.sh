# 14 stages of NOT and XOR of a wire with its own inverse, each doubling the
# changes of the next wire: about 16,000 changes of wire 28 per input change.
# Wire 28 feeds 100 inverters of delay 99, whose events all fall after time
# 60, and the input changes at every time unit.
awk 'BEGIN {
  print "INPUT a 0"; print "OUTPUT z 28"
  for (s = 0; s < 14; s++) {
    w = 2 * s
    print "NOT 0 " w " " w + 1; print "XOR 0 " w " " w + 1 " " w + 2
  }
  for (g = 0; g < 100; g++) print "NOT 99 28 " 100 + g
}' >t.txt
awk 'BEGIN { print "H h"; for (t = 0; t <= 60; t++) print "INPUT a " t " " t % 2 }' >t_v.txt
