// A 6-bit shift register with a shift enable and a synchronous clear.
module shifter(input clk, input clear, input en, input din, output reg [5:0] q,
               output msb);
  always @(posedge clk)
    if (clear) q <= 6'd0;
    else if (en) q <= {q[4:0], din};
  assign msb = q[5];
endmodule
