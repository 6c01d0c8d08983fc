// An accumulator: adds the 6-bit bus a to its 8-bit sum when en is high,
// cleared by an asynchronous active-high reset; a register of four words
// (a small register file) keeps the last sums, written in turn.
module accumulator(input clk, input rst, input en, input [5:0] a, input [1:0] sel,
                   output reg [7:0] sum, output reg [1:0] slot, output [7:0] word);
  reg [7:0] file [0:3];
  always @(posedge clk or posedge rst)
    if (rst) begin
      sum <= 8'd0;
      slot <= 2'd0;
    end else if (en) begin
      sum <= sum + {2'b00, a};
      slot <= slot + 2'd1;
    end
  always @(posedge clk)
    if (en) file[slot] <= sum;
  assign word = file[sel];
endmodule
