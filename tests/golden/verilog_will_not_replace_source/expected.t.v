// the half adder that t.txt was imported from
module half_adder(input A, input B, output S, output C);
  assign S = A ^ B;
  assign C = A & B;
endmodule
