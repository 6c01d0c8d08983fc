// Flip-flops with an enable ($_DFFE_), with a synchronous set besides
// ($_SDFFE_) and with an asynchronous reset besides ($_DFFE_PN0P_): Yosys
// makes them of the plain flip-flops and a multiplexer.
module enables(input clk, input rst, input en, input [1:0] d,
               output reg [1:0] q, output reg [1:0] p, output reg [1:0] r);
  always @(posedge clk) if (en) q <= d;
  always @(posedge clk) if (rst) p <= 2'b11; else if (en) p <= d;
  always @(posedge clk or posedge rst) if (rst) r <= 2'b01; else if (en) r <= d ^ q;
endmodule
