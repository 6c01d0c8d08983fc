# A ring of a million zero-delay inverters closed by a NAND with an enable
# input: once enabled, one change runs round it for ever.
awk 'BEGIN {
  n = 1000001
  print "INPUT enable 0"; print "OUTPUT y 1"; print "NAND 0 0 " n " 1"
  for (w = 1; w < n; w++) print "NOT 0 " w " " w + 1
}' >t.txt
printf 'H h\nINPUT enable 0 0\nINPUT enable 2 1\n' >t_v.txt
