# The 14-stage glitch ladder, its last wire feeding 230 AND gates whose
# other input holds them at 0: every change of wire 28 evaluates 230 gates,
# some 3.7 million steps of work in one time unit.
awk 'BEGIN {
  print "INPUT a 0"; print "INPUT hold 99"; print "OUTPUT z 28"
  for (s = 0; s < 14; s++) {
    w = 2 * s
    print "NOT 0 " w " " w + 1; print "XOR 0 " w " " w + 1 " " w + 2
  }
  for (g = 0; g < 230; g++) print "AND 1 28 99 " 100 + g
}' >t.txt
awk 'BEGIN { print "H h"; print "INPUT hold 0 0"; for (t = 0; t <= 60; t++) print "INPUT a " t " " t % 2 }' >t_v.txt
