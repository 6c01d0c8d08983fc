// A half adder, the submodule that the other designs instantiate from here.
module half(input a, input b, output s, output c);
  assign s = a ^ b;
  assign c = a & b;
endmodule
