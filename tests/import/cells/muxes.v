// Multiplexers of a case, a casez and ? : chains.
module muxes(input [1:0] sel, input [2:0] a, input [2:0] b, output reg [2:0] y,
             output reg [1:0] first, output [2:0] z);
  always @* begin
    case (sel)
      2'b00: y = a;
      2'b01: y = b;
      2'b10: y = a & b;
      default: y = ~a;
    endcase
  end
  always @* begin
    casez (a)
      3'b1??: first = 2'd2;
      3'b01?: first = 2'd1;
      default: first = 2'd0;
    endcase
  end
  assign z = sel[0] ? (sel[1] ? a : b) : (sel[1] ? b ^ a : 3'b101);
endmodule
