// An asynchronous set and an active-low asynchronous reset, with an enable
// ($_DFFSRE_), and a falling-edge flip-flop.
module set_reset(input clk, input rst_n, input set, input en, input d,
                 output reg q, output reg f);
  always @(posedge clk or posedge set or negedge rst_n)
    if (!rst_n) q <= 1'b0;
    else if (set) q <= 1'b1;
    else if (en) q <= d;
  always @(negedge clk) f <= d ^ q;
endmodule
