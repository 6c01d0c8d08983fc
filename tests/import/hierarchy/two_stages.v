// A register stage with a synchronous reset and an enable, twice in a row;
// the wire between the stages is no output.
module stage(input clk, input rst, input en, input [1:0] d, output reg [1:0] q);
  always @(posedge clk)
    if (rst) q <= 2'b00;
    else if (en) q <= d;
endmodule

module two_stages(input clk, input rst, input en, input [1:0] d, output [1:0] q);
  wire [1:0] middle;
  stage first(.clk(clk), .rst(rst), .en(en), .d(d), .q(middle));
  stage second(.clk(clk), .rst(rst), .en(1'b1), .d(middle ^ d), .q(q));
endmodule
