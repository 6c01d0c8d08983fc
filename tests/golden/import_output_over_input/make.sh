# The description it would write is a link to the netlist it reads.
ln -s t.bench t.txt
