# GTKWave script for the README's picture of the counter (gtkwave -S): the
# clock, the reset and the count as a bus (examples/counter.v through
# gatesim-import, as gatesim-vcd writes it) over the whole dump.
gtkwave::addSignalsFromList {counter.clk counter.reset {counter.q[3:0]}}
gtkwave::/Time/Zoom/Zoom_Full
