# GTKWave script for the README's picture (gtkwave -S): shows the four
# signals of the half adder (examples/half_adder, as gatesim-vcd writes it)
# over the whole dump.
gtkwave::addSignalsFromList {half_adder.A half_adder.B half_adder.S half_adder.C}
gtkwave::/Time/Zoom/Zoom_Full
