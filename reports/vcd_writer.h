#ifndef GATESIM_REPORTS_VCD_WRITER_H
#define GATESIM_REPORTS_VCD_WRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"

struct VcdOptions {
  std::string date;     // the $date text
  std::string version;  // the $version text
  std::string scope;    // the module scope that holds the wires
};

// A reference name as a value change dump holds it: the name itself when it
// is a plain identifier (letters, digits, '_' and '$', not starting with a
// digit), else an escaped identifier as Icarus Verilog writes one: a
// backslash, then the name with a backslash before each '\' and '"', and
// every byte that a name cannot hold (control bytes, '`', bytes above 0x7e)
// as _xHH.
std::string vcdReference(std::string_view name);

// Writes a Value Change Dump of a simulation as it runs, without keeping
// anything per time unit: the header with one 1-bit wire per wire of the
// netlist (and the other names of the input and output maps as aliases),
// $dumpvars with every wire x at #0, then at each time stamp the values
// stored at that time, in the order stored, so that several values at one
// time unit come out as several changes at one time stamp.
class VcdWriter : public ChangeListener {
 public:
  VcdWriter(const Netlist& netlist, const VcdOptions& options, std::ostream& out);
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  void record(int32_t wire, LogicValue value, int32_t time) override;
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
  }
  void stamp(int64_t time);

  std::ostream& out_;
  std::vector<Code> codes_;  // by wire number; size 0 for unused numbers
  std::vector<char> buffer_;
  size_t used_ = 0;
  int64_t time_ = 0;  // the time of the last stamp written
  std::vector<std::string> mapReferences_;
};

#endif  // GATESIM_REPORTS_VCD_WRITER_H
