#ifndef GATESIM_MODEL_CIRCUIT_H
#define GATESIM_MODEL_CIRCUIT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/event_queue.h"
#include "model/gate.h"
#include "model/types.h"
#include "model/wire.h"
#include "model/wire_history.h"

// Named wires, ordered by byte-wise comparison of the names.
using NameMap = std::map<std::string, Wire*, std::less<>>;

// One entry of the wire table: both pointers null for a number that names no
// wire, both set otherwise.
struct WireSlot {
  Wire* wire = nullptr;
  WireHistory* history = nullptr;
};

// The circuit of one run: the netlist, the pending events and the results.
//
// Invariants:
//  - `wires` has exactly one slot more than the highest wire number created;
//    its last slot is full.
//  - For every full slot i, wires[i].wire->number == i.
//  - Every Wire pointer in the maps, the fan-out lists, the gates and the
//    events points to a wire in the table.
//  - A gate stands in the fan-out of in1 and, with two inputs, of in2: twice
//    in a row in one list when both inputs are the same wire.
// The circuit owns every wire, history and gate; none is released before the
// circuit is.
class Circuit {
 public:
  Circuit(int32_t mode, int32_t printFlags);
  Circuit(const Circuit&) = delete;
  Circuit& operator=(const Circuit&) = delete;

  NameMap inputs;   // the named primary inputs
  NameMap outputs;  // the named primary outputs
  std::vector<WireSlot> wires;  // indexed by wire number
  EventQueue events;            // pending events
  int64_t nextSequence = 0;  // sequence number of the next event created
  std::string name;          // from the CIRCUIT line; stored only
  int32_t currentTime = 0;   // latest event time reached; only grows
  int32_t mode;              // MODE_LATE, MODE_EARLY, or another value run as MODE_EARLY
  int32_t printFlags;        // PRINT_* bits

  // Makes sure slot `number` of `wires` holds a wire, creating it and its
  // history with `name` and the value UNDEFINED when it does not. An
  // existing wire keeps its name. Does nothing for a negative number.
  void ensureWire(int32_t number, std::string name);

  // Creates a gate that the circuit owns and returns it; connects nothing.
  Gate* makeGate(GateType type, int32_t delay, Wire* in1, Wire* in2, Wire* out);
  // The number of gates made.
  size_t gateCount() const { return gateStore_.size(); }

  // Queues an event for `wire`, numbered with nextSequence, which then grows.
  void schedule(int32_t time, LogicValue value, Wire* wire);

  // Reads the circuit description <baseName>.txt. Returns false, after a
  // message on `err`, when the file cannot be read or a statement in it is
  // malformed; an unrecognised keyword is reported and skipped.
  bool readCircuit(std::string baseName, std::ostream& err = std::cerr);
  // The same for a description already in memory; `fileName` names it in
  // messages.
  bool parseCircuit(std::string_view text, std::string_view fileName, std::ostream& err);

  // Reads the stimulus file <baseName>_v.txt and queues one event per
  // accepted record. Returns false, after a message on `err`, when the file
  // cannot be read or a time in it is malformed; records that can be stepped
  // over are reported and skipped.
  bool readStimulus(std::string baseName, std::ostream& err = std::cerr);
  // The same for a stimulus already in memory.
  bool parseStimulus(std::string_view text, std::string_view fileName, std::ostream& err);
  // True when `inputs` holds the name.
  bool isInput(std::string_view inputName) const;

  // Handles the queued events in time order up to MAX_TIME, listing them on
  // `out` with PRINT_EVENTS. Returns false, after a message on `err`, when
  // the simulation was stopped at a time unit that did not settle: a loop of
  // zero-delay gates kept one wire busy, or the events of one time unit
  // outgrew the circuit's event budget.
  bool simulate(std::ostream& out = std::cout, std::ostream& err = std::cerr);
  // Handles one event: lists it, evaluates the wire's fan-out, schedules the
  // output changes, stores and records the wire's new value and raises
  // currentTime. REQUIRES: 0 <= event.time.
  void processEvent(Event event, std::ostream& out = std::cout);

  // Writes the trace report: the title, a trace per named input, per
  // internal wire (PRINT_INTERNAL) and per named output, the time axis and,
  // with PRINT_DETAILED, the legend. With PRINT_DETAILED it completes the
  // transition lists of the wires it draws.
  void printTraces(std::ostream& out = std::cout);
  // The trace lines of the entries of `map`, in map order.
  void printMapTraces(const NameMap& map, int32_t endTime, int32_t nameWidth, std::string& line,
                      std::ostream& out);
  // The trace lines of the wires with an empty name, by number.
  void printInternalTraces(int32_t endTime, int32_t nameWidth, std::string& line,
                           std::ostream& out);

  // Writes every slot of the wire table with its transition list.
  void printRawHistory(std::ostream& out = std::cout) const;

 private:
  // Appends one wire's trace to `line` and writes it, with an empty line after.
  void printTraceLine(const Wire& wire, int32_t endTime, std::string& line, std::ostream& out);

  bool eventListStarted_ = false;  // the event list heading has been written
  std::string eventLine_;          // reused for each line of the event list
  std::deque<Wire> wireStore_;
  std::deque<WireHistory> historyStore_;
  std::deque<Gate> gateStore_;
};

#endif  // GATESIM_MODEL_CIRCUIT_H
