// Memories: four words read at once (asynchronously) and four read on the
// clock; Yosys makes registers and multiplexers of them.
module memories(input clk, input we, input [1:0] wa, input [1:0] ra, input [2:0] d,
                output [2:0] q, output reg [2:0] r);
  reg [2:0] now [0:3];
  reg [2:0] later [0:3];
  always @(posedge clk) if (we) now[wa] <= d;
  assign q = now[ra];
  always @(posedge clk) begin
    if (we) later[wa] <= d;
    r <= later[ra];
  end
endmodule
