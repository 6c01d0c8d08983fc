// A 2-bit ripple-carry adder of full adders, each of two half adders: three
// levels of modules, two instances of each, and wires between them.
module half_adder(input a, input b, output s, output c);
  assign s = a ^ b;
  assign c = a & b;
endmodule

module full_adder(input a, input b, input cin, output s, output cout);
  wire partial, carry1, carry2;
  half_adder h1(.a(a), .b(b), .s(partial), .c(carry1));
  half_adder h2(.a(partial), .b(cin), .s(s), .c(carry2));
  assign cout = carry1 | carry2;
endmodule

module ripple_adder(input [1:0] a, input [1:0] b, input cin, output [1:0] sum, output cout);
  wire carry;
  full_adder f0(.a(a[0]), .b(b[0]), .cin(cin), .s(sum[0]), .cout(carry));
  full_adder f1(.a(a[1]), .b(b[1]), .cin(carry), .s(sum[1]), .cout(cout));
endmodule
