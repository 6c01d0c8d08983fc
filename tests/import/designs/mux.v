// A 4-to-1 multiplexer of 2-bit words, with an enable that forces 0.
module mux(input [1:0] d0, input [1:0] d1, input [1:0] d2, input [1:0] d3,
           input [1:0] sel, input en, output [1:0] y);
  assign y = !en ? 2'b00 : sel == 0 ? d0 : sel == 1 ? d1 : sel == 2 ? d2 : d3;
endmodule
