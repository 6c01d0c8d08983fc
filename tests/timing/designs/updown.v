// A 4-bit up/down counter with an enable and a synchronous reset.
module updown(input clk, input rst, input en, input up, output reg [3:0] count);
  always @(posedge clk)
    if (rst) count <= 4'd0;
    else if (en) count <= up ? count + 4'd1 : count - 4'd1;
endmodule
