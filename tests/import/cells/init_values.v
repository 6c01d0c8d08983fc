// Flip-flops with initial values, which gatesim-import gives through the
// power_on input that it adds.
module init_values(input clk, input d, output reg q, output reg [1:0] n);
  initial q = 1'b1;
  initial n = 2'b10;
  always @(posedge clk) begin
    q <= d;
    n <= n + {1'b0, q};
  end
endmodule
