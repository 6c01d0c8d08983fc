// An 8-bit counter with a synchronous reset and a count enable.
module counter(input clk, input reset, input en, output reg [7:0] q);
  always @(posedge clk)
    if (reset) q <= 8'd0;
    else if (en) q <= q + 8'd1;
endmodule
