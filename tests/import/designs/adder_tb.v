// Applies 24 vectors to the adder, one every 20 time units; prints each input
// as it is applied ("in TIME NAME BITS") and each output one time unit before
// the next vector ("out TIME NAME BITS"), bits from the highest down.
`timescale 1ns/1ns
module adder_tb;
  reg [3:0] a, b;
  reg cin;
  wire [5:0] s;
  integer i, seed = 11;
  adder dut(.a(a), .b(b), .cin(cin), .s(s));
  initial
    for (i = 0; i < 24; i = i + 1) begin
      {a, b, cin} = $random(seed);
      $display("in %0t a %b\nin %0t b %b\nin %0t cin %b", $time, a, $time, b, $time, cin);
      #19 $display("out %0t s %b", $time, s);
      #1;
    end
endmodule
