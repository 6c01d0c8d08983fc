// A parameterised counter at three widths, one passed down through a
// wrapper that has a parameter of its own.
module count #(parameter W = 4) (input clk, input rst, input en, output reg [W-1:0] q);
  always @(posedge clk or posedge rst)
    if (rst) q <= {W{1'b0}};
    else if (en) q <= q + 1'b1;
endmodule

module wrap #(parameter N = 2) (input clk, input rst, input en, output [N-1:0] q);
  count #(.W(N)) inner(.clk(clk), .rst(rst), .en(en), .q(q));
endmodule

module widths(input clk, input rst, input en, output [1:0] a, output [2:0] b, output [3:0] c);
  count #(2) narrow(.clk(clk), .rst(rst), .en(en), .q(a));
  wrap #(.N(3)) wrapped(.clk(clk), .rst(rst), .en(~en), .q(b));
  count plain(.clk(clk), .rst(rst), .en(en), .q(c));
endmodule
