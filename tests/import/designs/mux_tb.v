// Applies 24 vectors to the multiplexer, one every 20 time units; prints each
// input as it is applied ("in TIME NAME BITS") and each output one time unit
// before the next vector ("out TIME NAME BITS"), bits from the highest down.
`timescale 1ns/1ns
module mux_tb;
  reg [1:0] d0, d1, d2, d3, sel;
  reg en;
  wire [1:0] y;
  integer i, seed = 12;
  mux dut(.d0(d0), .d1(d1), .d2(d2), .d3(d3), .sel(sel), .en(en), .y(y));
  initial
    for (i = 0; i < 24; i = i + 1) begin
      {d0, d1, d2, d3, sel} = $random(seed);
      en = i % 6 != 5;
      $display("in %0t d0 %b\nin %0t d1 %b\nin %0t d2 %b\nin %0t d3 %b", $time, d0, $time, d1,
               $time, d2, $time, d3);
      $display("in %0t sel %b\nin %0t en %b", $time, sel, $time, en);
      #19 $display("out %0t y %b", $time, y);
      #1;
    end
endmodule
