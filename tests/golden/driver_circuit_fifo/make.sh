# The circuit is a FIFO that no one writes: refused at once, never waited on.
mkfifo t.txt
