// A multiply-accumulate: acc becomes acc + a * b at each rising edge while
// en is 1; a synchronous clear sets it to 0.
module mac(input clk, input clear, input en, input [3:0] a, input [3:0] b, output reg [9:0] acc);
  always @(posedge clk)
    if (clear) acc <= 10'd0;
    else if (en) acc <= acc + a * b;
endmodule
