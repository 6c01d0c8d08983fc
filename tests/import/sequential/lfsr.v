// An 8-bit Fibonacci LFSR (taps 8, 6, 5, 4), loaded with a seed by a
// synchronous reset.
module lfsr(input clk, input reset, output reg [7:0] q);
  always @(posedge clk)
    if (reset) q <= 8'h01;
    else q <= {q[6:0], q[7] ^ q[5] ^ q[4] ^ q[3]};
endmodule
