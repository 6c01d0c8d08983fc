#ifndef GATESIM_REPORTS_VCD_WRITER_H
#define GATESIM_REPORTS_VCD_WRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"
#include "reports/activity.h"
#include "reports/used_wires.h"

struct VcdOptions {
  std::string date;     // the $date text (escaped with vcdText)
  std::string version;  // the $version text (escaped with vcdText)
  std::string scope;    // the module scope that holds the wires (a vcdReference)
  bool buses = true;    // also write each bus (see findBuses) as one vector
  // The wires dumped, by their index in UsedWires (non-zero: dumped); every
  // wire when null. Must outlive the constructor only.
  const std::vector<uint8_t>* selected = nullptr;
  // The wires' names, made here when null. Must outlive the constructor
  // only.
  const SignalNames* names = nullptr;
  // The first time dumped: $dumpvars at #from holds each value as it was
  // at the end of the time unit before (x at 0), and nothing before is
  // written.
  int32_t from = 0;
};

// A reference name as a value change dump holds it: the name itself when it
// is a plain identifier (letters, digits, '_' and '$', not starting with a
// digit), else an escaped identifier as Icarus Verilog writes one: a
// backslash, then the name with a backslash before each '\' and '"', and
// every byte that a name cannot hold (control bytes, '`', bytes above 0x7e)
// as _xHH.
std::string vcdReference(std::string_view name);

// Text for the body of a header section ($date, $version, $comment): every
// byte but printable ASCII, and '$' (which could spell $end), as \xHH.
std::string vcdText(std::string_view text);

// Writes a Value Change Dump of a simulation as it runs, without keeping
// anything per time unit: the header with the variables of layoutDump()
// (one 1-bit wire per wire dumped, the other names of the input and output
// maps as aliases, the buses as vectors), $dumpvars with every wire x at #0
// (or its value at `from`), then at each time stamp the values stored at
// that time, in the order stored, so that several values at one time unit
// come out as several changes at one time stamp.
//
// The stream is checked after each block of output handed to it (64 KB):
// when it has failed (a full disk), the writer throws WriteFailed, so that
// the run stops at once instead of simulating on for nothing.
class VcdWriter final : public ChangeListener {
 public:
  struct WriteFailed {};

  VcdWriter(const Netlist& netlist, const VcdOptions& options, std::ostream& out);
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  void record(int32_t wire, LogicValue value, int32_t time) override;
  // Hands every value of a dumped wire on to `counter` too (null: none),
  // as it writes it (ActivityCounter::add). REQUIRES: the counter counts the
  // wires dumped.
  void countInto(ActivityCounter* counter) { counter_ = counter; }
  // Writes the closing time stamp, endTime + 1, and everything gathered.
  void finish(int32_t endTime);
  // The reference under which the dump holds each name of the input map and
  // then of the output map, in map order (a wire's variable or an alias).
  const std::vector<std::string>& mapReferences() const { return mapReferences_; }

 private:
  // An identifier code: at most four characters (94^4 codes are more than
  // there are wire numbers), kept with its length so that a change is
  // written with one fixed-size copy.
  struct Code {
    char text[7] = {};
    uint8_t size = 0;
  };

  static constexpr size_t kFlushAt = size_t{1} << 16;
  // Room past kFlushAt for the longest single write (a time stamp).
  static constexpr size_t kSlack = 32;

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
    if (!out_) throw WriteFailed{};
  }
  void stamp(int64_t time);
  void writeVector(size_t bus);
  // Before `from`: keeps the value; at the first time from `from` on, writes
  // $dumpvars.
  void recordBefore(int32_t index, LogicValue value, int32_t time);
  void writeDumpvars();

  // A bus as it is written: its code and its value, most significant bit
  // first.
  struct Vector {
    std::string code;
    std::string value;
  };

  std::ostream& out_;
  UsedWires wires_;
  const int32_t* denseIndex_;  // wires_.denseIndex()
  std::vector<Code> codes_;    // by the index of the wire in wires_; size 0: not dumped
  std::vector<Vector> vectors_;
  // By the index of the wire in wires_: the bus it is a bit of (its index in
  // vectors_) and the place of its character in the bus's value; bus -1 for
  // no bus. Empty when there are no buses.
  struct BitOf {
    int32_t bus = -1;
    int32_t place = 0;
  };
  std::vector<BitOf> bitOf_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int64_t time_ = 0;  // the time of the last stamp written
  std::vector<std::string> mapReferences_;
  int32_t from_ = 0;
  bool waiting_ = false;       // $dumpvars is not written yet (from_ > 0)
  std::vector<char> before_;   // while waiting_: each dumped wire's value, by index in wires_
  ActivityCounter* counter_ = nullptr;
};

#endif  // GATESIM_REPORTS_VCD_WRITER_H
