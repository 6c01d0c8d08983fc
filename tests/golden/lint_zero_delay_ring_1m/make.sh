# A ring of a million zero-delay inverters closed by a NAND with an enable
# input, and beside it a chain of a million inverters with delays that ends
# in the output: the loop search goes a million wires deep without a stack.
awk 'BEGIN {
  n = 1000001
  print "INPUT enable 0"; print "OUTPUT y 1"; print "NAND 0 0 " n " 1"
  for (w = 1; w < n; w++) print "NOT 0 " w " " w + 1
  print "INPUT a 2000000"; print "OUTPUT z 3000000"
  for (w = 2000000; w < 3000000; w++) print "NOT 1 " w " " w + 1
}' >t.txt
printf 'H h\nINPUT enable 0 0\nINPUT enable 2 1\n' >t_v.txt
