// An asynchronous load of a value that is no constant ($_ALDFF_), which
// Yosys makes of a flip-flop with a set and a reset.
module async_load(input clk, input load, input [1:0] v, input [1:0] d, output reg [1:0] q);
  always @(posedge clk or posedge load)
    if (load) q <= v;
    else q <= d;
endmodule
