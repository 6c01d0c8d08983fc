// Three levels: half adders in full adders in a 2-bit adder, whose sum a
// register keeps; the carry between the full adders is no output.
module half(input a, input b, output s, output c);
  assign s = a ^ b;
  assign c = a & b;
endmodule

module full(input a, input b, input ci, output s, output co);
  wire s1, c1, c2;
  half h1(.a(a), .b(b), .s(s1), .c(c1));
  half h2(.a(s1), .b(ci), .s(s), .c(c2));
  assign co = c1 | c2;
endmodule

module add2(input [1:0] a, input [1:0] b, input ci, output [1:0] s, output co);
  wire carry;
  full f0(.a(a[0]), .b(b[0]), .ci(ci), .s(s[0]), .co(carry));
  full f1(.a(a[1]), .b(b[1]), .ci(carry), .s(s[1]), .co(co));
endmodule

module nested(input clk, input rst_n, input [1:0] a, input [1:0] b, input ci,
              output [1:0] s, output co, output reg [2:0] total);
  add2 adder(.a(a), .b(b), .ci(ci), .s(s), .co(co));
  always @(posedge clk or negedge rst_n)
    if (!rst_n) total <= 3'd0;
    else total <= {co, s};
endmodule
