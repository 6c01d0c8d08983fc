# The output file is a link to the stimulus the run reads.
ln -s t_v.txt out.vcd
