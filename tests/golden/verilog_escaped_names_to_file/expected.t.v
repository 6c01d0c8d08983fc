// Written by gatesim-verilog (gatesim) 1.0.0 from t.txt and t_v.txt
`timescale 1ns/1ns

module \2nd.stage (\a[3] , \x.y , \1abc , \c_x01tl , \module , \q\ , \_xc3_xa9t_xc3_xa9 );
  input \a[3] ;
  input \x.y ;
  output \1abc ;
  output \c_x01tl ;
  output \module ;
  output \q\ ;
  output \_xc3_xa9t_xc3_xa9 ;
  reg \1abc ;
  reg \module ;
  reg \q\ ;
  reg \_xc3_xa9t_xc3_xa9 ;
  reg \c_x01tl ;
  always @(\a[3]  or \x.y ) \1abc  <= #1 (\a[3]  & \x.y );
  always @(\1abc ) \module  <= ~\1abc ;
  always @(\a[3]  or \module ) \q\  <= #2 (\a[3]  | \module );
  always @(\q\  or \a[3] ) \_xc3_xa9t_xc3_xa9  <= (\q\  ^ \a[3] );
  always @(\_xc3_xa9t_xc3_xa9  or \x.y ) \c_x01tl  <= #1 ~(\_xc3_xa9t_xc3_xa9  & \x.y );
endmodule

module \2nd.stage_tb ;
  reg \a[3] ;
  reg \x.y ;
  wire \1abc ;
  wire \c_x01tl ;
  wire \module ;
  wire \q\ ;
  wire \_xc3_xa9t_xc3_xa9 ;
  \2nd.stage  dut(\a[3] , \x.y , \1abc , \c_x01tl , \module , \q\ , \_xc3_xa9t_xc3_xa9 );
  initial begin
    #0;
    \a[3]  = 1'b1;
    \x.y  = 1'b0;
    #7;
    \x.y  = 1'b1;
  end
  initial #61 $finish;
endmodule
