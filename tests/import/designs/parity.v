// The parity of a byte, and whether its two halves have equal parity.
module parity(input [7:0] d, output odd, output halves_equal);
  assign odd = ^d;
  assign halves_equal = ~(^d[3:0] ^ ^d[7:4]);
endmodule
