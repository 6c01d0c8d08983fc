// Applies 24 vectors to the comparator, one every 20 time units, every fourth
// with equal operands; prints each input as it is applied ("in TIME NAME
// BITS") and each output one time unit before the next vector ("out TIME NAME
// BITS"), bits from the highest down.
`timescale 1ns/1ns
module comparator_tb;
  reg [3:0] a, b;
  wire lt, eq, gt;
  integer i, seed = 13;
  comparator dut(.a(a), .b(b), .lt(lt), .eq(eq), .gt(gt));
  initial
    for (i = 0; i < 24; i = i + 1) begin
      {a, b} = $random(seed);
      if (i % 4 == 3) b = a;
      $display("in %0t a %b\nin %0t b %b", $time, a, $time, b);
      #19 $display("out %0t lt %b\nout %0t eq %b\nout %0t gt %b", $time, lt, $time, eq, $time, gt);
      #1;
    end
endmodule
