#ifndef GATESIM_REPORTS_GTKW_WRITER_H
#define GATESIM_REPORTS_GTKW_WRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"

// Passes every stored value on to another listener and notes the time units
// at which a traced wire (a named input or output) was given several values:
// the glitches that a waveform viewer draws as nothing, since they begin and
// end at one time stamp. Keeps the first kMaxMarks of them.
class GlitchMarks : public ChangeListener {
 public:
  // GTKWave's named markers, A to Z.
  static constexpr size_t kMaxMarks = 26;
  struct Mark {
    int32_t time;
    int32_t wire;
  };

  GlitchMarks(const Netlist& netlist, ChangeListener& next);
  void record(int32_t wire, LogicValue value, int32_t time) override;

  // In time order.
  const std::vector<Mark>& marks() const { return marks_; }
  // Every glitch unit of a traced wire, noted or not.
  int64_t count() const { return count_; }

 private:
  ChangeListener& next_;
  const Netlist& netlist_;
  // By the netlist's index of each wire:
  std::vector<uint8_t> traced_;    // a named input or output
  std::vector<int32_t> lastTime_;  // -1 before any value
  std::vector<uint8_t> counted_;   // its last unit is counted
  std::vector<Mark> marks_;
  int64_t count_ = 0;
};

struct GtkwOptions {
  std::string comment;   // the first comment line (a version line)
  std::string dumpFile;  // the dump's file name as the save file names it
  std::string scope;     // the dump's scope reference (vcdReference)
  int32_t startTime = 0;  // the first time unit of the dump (--from)
  int32_t endTime = 0;    // the last time unit of the dump
  // Glitches to mark with GTKWave's named markers, labelled with the wire.
  std::vector<GlitchMarks::Mark> glitches;
};

// Writes a GTKWave save file for the value change dump that VcdWriter wrote
// of `netlist`: the dump file, the whole dump in view (from startTime), and the traced signals
// in the order of gatesim's trace report (named inputs, then named outputs),
// each under the reference the dump gives it (`mapReferences`, as
// VcdWriter::mapReferences() lists them; none for an empty one, a wire not
// dumped), with the buses NAME[0]..NAME[N-1]
// as one vector in hex, most significant bit first, in the place of their
// first bit; a named marker at each glitch of `options`, labelled
// "glitch" and the wire's name, so that it shows as a line across the waves.
// A dump file name that holds a quote, a backslash or a control
// byte is left out (GTKWave is then given the dump on its command line).
void writeGtkwSave(std::ostream& out, const Netlist& netlist,
                   const std::vector<std::string>& mapReferences, const GtkwOptions& options);

#endif  // GATESIM_REPORTS_GTKW_WRITER_H
