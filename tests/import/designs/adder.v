// A 4-bit adder with carry in; the sum is widened to 6 bits, so that its top
// bit is the constant 0.
module adder(input [3:0] a, input [3:0] b, input cin, output [5:0] s);
  assign s = a + b + cin;
endmodule
