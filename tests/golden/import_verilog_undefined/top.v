module half(input a, input b, output s, output c);
  assign s = a ^ b;
  assign c = a & b;
endmodule

// w is read but never driven.
module top(input x, input y, input z, output s2, output c1);
  wire t, w, s;
  half u1(.a(x), .b(y), .s(t), .c(c1));
  half u2(.a(t), .b(z), .s(s), .c());
  assign s2 = s ^ w;
endmodule
