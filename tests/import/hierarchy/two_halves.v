// Two instances of the half adder of half.v, the wire t between them only:
// once flattened, its names (t, u1.s, u2.a) keep no driver of their own.
module two_halves(input x, input y, input z, output s, output c1, output c2);
  wire t;
  half u1(.a(x), .b(y), .s(t), .c(c1));
  half u2(t, z, s, c2);
endmodule
