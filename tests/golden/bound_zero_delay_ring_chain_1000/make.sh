# A ring of three zero-delay gates (a NAND that the input enables and two
# inverters) that drives a chain of 1000 zero-delay buffers (an AND of a wire
# with itself). Once enabled the ring never settles, and each of its changes
# runs down the chain, so that the time unit's events grow lap after lap.
awk 'BEGIN {
  print "CIRCUIT ring_chain"; print "INPUT en 1"; print "OUTPUT q " 4 + 1000
  print "NAND 0 1 4 2"; print "NOT 0 2 3"; print "NOT 0 3 4"
  for (i = 0; i < 1000; i++) print "AND 0 " 4 + i " " 4 + i " " 5 + i
}' >t.txt
printf 'time input\nINPUT en 0 0\nINPUT en 2 1\n' >t_v.txt
