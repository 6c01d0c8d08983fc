// Outputs that are constants ($true, $false), whole or in part.
module constants(input a, output one, output zero, output [2:0] y);
  assign one = 1'b1;
  assign zero = 1'b0;
  assign y = {a, 1'b1, ~a};
endmodule
