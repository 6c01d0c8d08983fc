// One submodule (majority) in two different parents, each used once, and an
// output of one instance left unconnected.
module majority(input a, input b, input c, output y, output any);
  assign y = (a & b) | (a & c) | (b & c);
  assign any = a | b | c;
endmodule

module left(input [2:0] v, output y);
  majority m(.a(v[0]), .b(v[1]), .c(v[2]), .y(y), .any());
endmodule

module right(input [2:0] v, input k, output y, output any);
  wire inner;
  majority m(.a(v[2]), .b(k), .c(v[0]), .y(inner), .any(any));
  assign y = ~inner;
endmodule

module shared_sub(input [2:0] v, input k, output l, output r, output any);
  left lhs(.v(v), .y(l));
  right rhs(.v(v), .k(k), .y(r), .any(any));
endmodule
