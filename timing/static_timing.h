#ifndef GATESIM_TIMING_STATIC_TIMING_H
#define GATESIM_TIMING_STATIC_TIMING_H

#include <cstdint>
#include <string>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/storage_cells.h"
#include "timing/cell_timing.h"

// The static timing of a circuit: the delays of its paths between start
// points (inputs, the Q of a storage cell) and end points (a cell's D, set
// or reset, an output), and what they mean for its clocks.
//
// A path's delay is the sum of its gates' delays. gatesim's gates delay
// every change by exactly their delay and keep every change, however short
// (transport delay): a change of a start point at time t makes no event on
// a wire before t + its shortest path to it, nor after t + its longest.
// Those bounds are what the analysis uses; a path that no change can take
// (a false path) still counts.
//
// The gates of a cell's model are not part of any path: the cell's timing
// (timing/cell_timing.h) stands for them. A cell launches at its launch
// edge (a flip-flop's active edge, a latch's opening edge) and captures at
// its capture edge (its active edge, its closing edge); the rule of
// setup and hold says when its D may change. The clock of a cell is an
// input that reaches its clock pin directly or through buffers and
// inverters only, whose delay moves its edges. The clocks are assumed to
// have a 50 % duty cycle as gatesim-stimulus writes it: high for
// floor(P/2) after each rising edge, low for the rest of the period P. Data
// launched at an edge is meant for the first capture edge after it (the
// next period's for the same edge, half a period later for the other),
// and must leave the capture edge before it alone.
//
// A change within the time unit of an edge may come before the clock's
// event or after it, so the analysis never counts on it: a setup or hold
// of 0 counts as 1.

// A pin of a cell that paths end at.
enum class TimingPin : uint8_t { D, SET, RESET };
constexpr int kTimingPins = 3;

// Times that no path gives.
constexpr int64_t kNoLate = INT64_MIN / 4;
constexpr int64_t kNoEarly = INT64_MAX / 4;

// One wire of a path, with the gate that drives it on the path (its index
// in Netlist::gates(); -1 for the start point) and the time its change
// arrives, after the launch edge (after the start's change for a path of
// delays alone).
struct TimingStep {
  int32_t wire = -1;
  int32_t gate = -1;
  int64_t arrival = 0;
};

// A path, from its start to its end.
struct TimingPath {
  int32_t endCell = -1;  // -1: the end is an output
  TimingPin pin = TimingPin::D;
  int32_t endWire = -1;
  int32_t startCell = -1;  // -1: the start is an input
  int32_t startWire = -1;
  int32_t clock = -1;  // its clock, an index of TimingAnalysis::clocks; -1 for none
  int launchPhase = 0; // 0: the rising edge of the clock, 1: the falling edge
  bool throughLatch = false;  // launched by a latch's D while it is open
  int64_t arrival = 0;
  // For a path between cells: the latest the change may arrive at the
  // minimum period (kNoLate without one), and the shortest period that this
  // path alone allows.
  int64_t required = kNoLate;
  int64_t period = 0;
  std::vector<TimingStep> steps;
};

// The paths into one pin of a cell: the longest and shortest delay through
// the logic from any start point, and the start point of each (of several
// that give the same delay, the one of the lowest wire number).
struct PinPaths {
  bool present = false;
  bool reached = false;  // some start point reaches it
  std::string problem;   // why its paths cannot be timed; empty when they can
  int64_t longest = 0;
  int64_t shortest = 0;
  int32_t longestFrom = -1;  // a start wire
  int32_t shortestFrom = -1;
  // With TimingOptions::eachStart: every start point that reaches the pin,
  // in the order of the wires.
  struct FromStart {
    int32_t wire;
    int64_t shortest;
    int64_t longest;
  };
  std::vector<FromStart> starts;
};

// A storage cell as the analysis sees it.
struct CellReport {
  const CellTiming* timing = nullptr;  // its model's timing, from the library
  bool timed = false;   // its timing and clock are known
  std::string problem;  // why not, when not
  int32_t clock = -1;   // an index of TimingAnalysis::clocks; -1 for none
  int64_t insertion = 0;  // the delay from the clock input to its clock pin
  bool inverted = false;  // an odd number of inverters on the way
  // At the clock input: 0 for the rising edge, 1 for the falling edge.
  int capturePhase = 0;
  int launchPhase = 0;
  PinPaths pins[kTimingPins];
};

// When an input may change after an active edge of a clock (the rising
// edge, unless every cell of the clock captures at the falling one), at the
// clock's minimum period, so that every cell it reaches takes the change at
// its first capture edge after it: a time strictly between two such edges
// (and not at an edge of the other kind). The first stretch of safe times.
struct InputWindow {
  int32_t wire = -1;
  int32_t clock = -1;
  bool reaches = false;  // it reaches a pin of a cell of the clock
  bool always = false;   // any time between two edges is safe
  bool never = false;    // no time is safe
  int64_t earliest = 0;
  int64_t latest = 0;
  // What the window comes from, for the cells that capture at the rising
  // (0) and the falling (1) edge: a change at t after that edge is safe
  // for them when t >= after[e] and t <= period + before[e].
  bool captures[2] = {false, false};
  int64_t after[2] = {0, 0};
  int64_t before[2] = {0, 0};
};

// What sets a clock's minimum period.
enum class PeriodLimit : uint8_t { NONE, FLOOR, HIGH_PULSE, LOW_PULSE, SETUP, HOLD };

struct ClockReport {
  int32_t wire = -1;
  int flipFlops[2] = {0, 0};  // by capture edge at the clock input: rising, falling
  int latches[2] = {0, 0};    // by the edge that opens them
  bool hasPeriod = false;
  std::string noPeriod;  // why there is none, when there is none
  int64_t period = 0;
  int64_t high = 0;  // floor(period / 2)
  int64_t low = 0;
  int64_t needHigh = 0;  // the pulses its cells need, at the clock input
  int64_t needLow = 0;
  PeriodLimit limit = PeriodLimit::NONE;
  int32_t limitCell = -1;  // the cell whose need sets the period
  TimingPin limitPin = TimingPin::D;
  // The latest and earliest arrival at a pin of a cell of this clock after
  // an edge of this clock (kNoLate, kNoEarly for none).
  int64_t latestArrival = kNoLate;
  int64_t earliestArrival = kNoEarly;
  // The shortest period from `period` up at which every input that reaches
  // its cells also has a time after the edge at which it may change (a
  // change at some time of its own, each period); 0 when none is found, or
  // without a period. `unsafeInputs`: how many inputs have none at `period`.
  int64_t inputPeriod = 0;
  int64_t unsafeInputs = 0;
  // The first active edge at or after which every input set at time 0 has
  // reached the cells in time: a stimulus's first edge must not come earlier.
  int64_t settledBy = 0;
};

// A combinational cycle, or a loop of zero-delay gates (a cycle whose gates
// all have delay 0), by its wires in order of their numbers.
struct TimingLoop {
  bool zeroDelay = false;
  std::vector<int32_t> wires;
};

// An output: its delays from the start points (the inputs, and the cells'
// Q), and its changes after the edges of each clock.
struct OutputReport {
  int32_t wire = -1;
  bool cyclic = false;  // a cycle reaches it
  bool reached = false;  // some start point reaches it
  int64_t longest = 0;
  int64_t shortest = 0;
  int32_t longestFrom = -1;
  int32_t shortestFrom = -1;
  struct AfterEdge {
    int32_t clock;
    int phase;
    int64_t earliest;
    int64_t latest;
  };
  std::vector<AfterEdge> afterEdges;
};

struct TimingOptions {
  int32_t paths = 10;      // the critical paths to keep
  bool eachStart = false;  // fill PinPaths::starts
  int32_t threads = 1;     // the threads that the passes and the cells' models may use
};

struct TimingAnalysis {
  std::vector<CellReport> cells;  // in the order of the cells given
  std::vector<ClockReport> clocks;
  std::vector<InputWindow> inputs;  // by input and clock
  std::vector<OutputReport> outputs;  // in the order of the outputs' names
  std::vector<TimingLoop> loops;
  // The worst paths: between cells, by the period they need (the longest
  // first); with no timed cell, from the inputs to the outputs, the longest
  // first.
  std::vector<TimingPath> paths;
  size_t pathCandidates = 0;  // the paths that `paths` was chosen from
  std::vector<std::string> notes;  // what the analysis left out, and why
  int64_t logicGates = 0;  // the gates outside the cells' models
};

// Analyses `netlist` with its cells `cells` (checked against it, so that
// their `gates` are filled; empty for none), whose models `library` times.
TimingAnalysis analyzeTiming(const Netlist& netlist, const std::vector<StorageCell>& cells,
                             CellTimingLibrary& library, const TimingOptions& options);

// The window of `input` at `period` instead of the minimum period; for a
// period below the minimum it may be empty (never).
InputWindow windowAt(const InputWindow& input, const ClockReport& clock, int64_t period);

// The edge that a clock's input windows are given after: 0 for the rising
// edge, 1 for the falling edge when every cell captures at it.
inline int referenceEdge(const ClockReport& clock) {
  return clock.flipFlops[0] + clock.latches[1] > 0 ? 0 : 1;
}

// The clock's high and low phases at period `period`.
inline int64_t highPhase(int64_t period) { return period / 2; }
inline int64_t lowPhase(int64_t period) { return period - period / 2; }

#endif  // GATESIM_TIMING_STATIC_TIMING_H
