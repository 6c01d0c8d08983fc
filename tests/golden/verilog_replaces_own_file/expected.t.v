// Written by gatesim-verilog (gatesim) 1.0.0 from t.txt and t_v.txt
`timescale 1ns/1ns

module half_adder(A, B, C, S);
  input A;
  input B;
  output C;
  output S;
  reg S;
  reg C;
  always @(A or B) S <= #2 (A ^ B);
  always @(A or B) C <= #1 (A & B);
endmodule

module half_adder_tb;
  reg A;
  reg B;
  wire C;
  wire S;
  half_adder dut(A, B, C, S);
  initial begin
    $dumpfile("t.vcd");
    $dumpvars(1, dut);
  end
  initial begin
    #0;
    A = 1'b0;
    B = 1'b0;
    #10;
    A = 1'b1;
    #10;
    B = 1'b1;
    #10;
    A = 1'b0;
    #10;
    B = 1'b0;
  end
  initial #61 $finish;
endmodule
