#ifndef GATESIM_REPORTS_VERILOG_WRITER_H
#define GATESIM_REPORTS_VERILOG_WRITER_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"

// What the testbench dumps into its waveform file.
enum class VerilogDump {
  ALL,      // every wire of the circuit
  OUTPUTS,  // the named outputs only
  NONE,     // nothing: no waveform file
};

// How the gates are written.
enum class VerilogStyle {
  INLINE,     // each gate an always block of the circuit module
  INSTANCES,  // each gate an instance of a small module holding its always block
};

// The style that suits a circuit of `gates` gates: INLINE up to 10,000 gates;
// above that INSTANCES, which Icarus Verilog compiles in time linear in the
// gates (it takes time quadratic in the always blocks of one module).
VerilogStyle defaultVerilogStyle(size_t gates);

struct VerilogOptions {
  std::string moduleName;        // the circuit module; the testbench is <moduleName>_tb
  int32_t endTime = MAX_TIME;    // the testbench finishes at endTime + 1
  VerilogDump dump = VerilogDump::ALL;
  VerilogStyle style = VerilogStyle::INLINE;
  std::string dumpFile;          // the testbench's $dumpfile (escaped)
  std::string header;            // a comment line at the top, without "//" (escaped)
};

// A Verilog identifier for `name`: the name itself when it is a simple
// identifier and no keyword, else an escaped identifier ("\name "), with the
// bytes that an escaped identifier cannot hold (white space, control bytes,
// bytes above 0x7e) written as _xHH.
std::string verilogIdentifier(std::string_view name);

// A Verilog string literal that holds `text`, quotes included: '"' and '\\'
// after a backslash, and every byte but printable ASCII (and '`', which a
// preprocessor might take for a macro) as a backslash and three octal digits.
std::string verilogString(std::string_view text);

// `text` made safe for the body of a "//" comment: every byte but printable
// ASCII (0x20 to 0x7e) is written as \xHH, so that no line feed can end the
// comment.
std::string verilogComment(std::string_view text);

// Writes the circuit as a Verilog module and the stimulus as a testbench
// that Icarus Verilog runs as it is. Every gate is one always block with a
// non-blocking assignment delayed by the gate's delay, which keeps every
// change (a transport delay, as the simulator's is), into a reg that starts
// at x; a delay of 0 is no delay at all. Verilog time t is time unit t (`timescale 1ns/1ns). The
// testbench applies the records in the order of the file at their times,
// those of time 0 after a #0 so that every always block is already waiting.
void writeVerilog(const Netlist& netlist, const Stimulus& stimulus, const VerilogOptions& options,
                  std::ostream& out);

#endif  // GATESIM_REPORTS_VERILOG_WRITER_H
