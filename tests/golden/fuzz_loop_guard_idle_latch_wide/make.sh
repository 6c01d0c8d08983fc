# A ladder of zero-delay NOT and XOR stages, each doubling the changes of the
# next wire, so that every input change is a burst of events in one time
# unit; beside it an idle latch of two zero-delay NANDs, the circuit's only
# zero-delay cycle, and a delayed inverter onto a wire with a high number,
# which makes the wire table big. The bursts are acyclic and settle, but the
# latch makes every busy time unit watched for a zero-delay loop. A
# checkpoint of the watch once copied the whole wire table; it now keeps only
# the wires the watched stretch changed.
#
# The case is kept small. STAGES=18 LAST=60 WIRE=16777215 makes it full
# size, 1.3 KB of files: 61 bursts of about 770,000 events. With -p0 that
# ran 6.9 s and now runs 2.4 s (1.0 s without the latch); with -p15, 9.2 s
# and now 6.2 s (3.5 s without the latch).
stages=${STAGES:-14}
last=${LAST:-5}
wire=${WIRE:-1048575}
awk -v S="$stages" -v W="$wire" 'BEGIN {
  print "INPUT a 0"; print "OUTPUT z " 2 * S
  for (s = 0; s < S; s++) {
    w = 2 * s
    print "NOT 0 " w " " w + 1; print "XOR 0 " w " " w + 1 " " w + 2
  }
  print "NAND 0 100 101 102"; print "NAND 0 102 103 101"
  print "NOT 5 0 " W
}' >t.txt
awk -v L="$last" 'BEGIN { print "H h"; for (t = 0; t <= L; t++) print "INPUT a " t " " t % 2 }' >t_v.txt
