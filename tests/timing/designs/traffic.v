// A state machine: a traffic light that goes green, yellow, red, and back to
// green when a car waits; red to green takes two periods of red; an
// asynchronous reset (active low) starts it at red.
module traffic(input clk, input rst_n, input car, output green, output yellow, output red);
  localparam RED = 2'd0, RED2 = 2'd1, GREEN = 2'd2, YELLOW = 2'd3;
  reg [1:0] state;
  always @(posedge clk or negedge rst_n)
    if (!rst_n) state <= RED;
    else case (state)
      RED: state <= car ? RED2 : RED;
      RED2: state <= GREEN;
      GREEN: state <= car ? GREEN : YELLOW;
      YELLOW: state <= RED;
    endcase
  assign green = state == GREEN;
  assign yellow = state == YELLOW;
  assign red = state == RED || state == RED2;
endmodule
