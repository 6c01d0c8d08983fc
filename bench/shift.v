// The 10,000-bit shift register of bench/sequential_benchmark.sh and
// bench/waveform_benchmark.sh: it shifts at every rising clock edge, its new
// bit the XOR of its last bit, its middle bit and an input.
module shift(input clk, input in, output out);
  reg [9999:0] s;
  always @(posedge clk) s <= {s[9998:0], s[9999] ^ s[5000] ^ in};
  assign out = s[9999];
endmodule
