// Applies 24 vectors to the parity tree, one every 20 time units; prints each
// input as it is applied ("in TIME NAME BITS") and each output one time unit
// before the next vector ("out TIME NAME BITS"), bits from the highest down.
`timescale 1ns/1ns
module parity_tb;
  reg [7:0] d;
  wire odd, halves_equal;
  integer i, seed = 14;
  parity dut(.d(d), .odd(odd), .halves_equal(halves_equal));
  initial
    for (i = 0; i < 24; i = i + 1) begin
      d = $random(seed);
      $display("in %0t d %b", $time, d);
      #19 $display("out %0t odd %b\nout %0t halves_equal %b", $time, odd, $time, halves_equal);
      #1;
    end
endmodule
