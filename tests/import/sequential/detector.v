// A state machine that detects the sequence 1, 0, 1 on its input, with an
// asynchronous active-low reset and a registered output; states in one-hot.
module detector(input clk, input rst_n, input in, output reg [3:0] state, output reg found);
  localparam IDLE = 4'b0001, ONE = 4'b0010, ONE_ZERO = 4'b0100, DONE = 4'b1000;
  always @(posedge clk or negedge rst_n)
    if (!rst_n) begin
      state <= IDLE;
      found <= 1'b0;
    end else begin
      found <= state == ONE_ZERO && in;
      case (state)
        IDLE: state <= in ? ONE : IDLE;
        ONE: state <= in ? ONE : ONE_ZERO;
        ONE_ZERO: state <= in ? DONE : IDLE;
        default: state <= in ? ONE : ONE_ZERO;
      endcase
    end
endmodule
