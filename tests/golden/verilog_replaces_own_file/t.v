// Written by gatesim-verilog (gatesim) 0.9.0 from t.txt and t_v.txt
module half_adder(A, B, S, C);
endmodule
