// Latches ($_DLATCH_): transparent while en is high, one with a reset and
// one with a set and a reset besides.
module latches(input en, input d, input set, input reset,
               output reg a, output reg b, output reg c);
  always @* if (en) a = d;
  always @* if (reset) b = 1'b0; else if (en) b = d;
  always @* if (reset) c = 1'b0; else if (set) c = 1'b1; else if (en) c = ~d;
endmodule
