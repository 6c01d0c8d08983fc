#ifndef GATESIM_FAULT_FAULT_REPORT_H
#define GATESIM_FAULT_FAULT_REPORT_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "fault/fault_simulator.h"
#include "fault/fault_sites.h"

// The reports of a fault simulation: a summary as text or JSON, and the
// list of the faults left undetected.

struct FaultRun {
  std::string circuit;   // the circuit's name
  std::string file;      // the file it was read from
  std::string patterns;  // where the patterns came from: "random, seed 1", a file's name
  uint64_t patternCount = 0;
  std::string faults;    // "collapsed", "uncollapsed" or the fault list's file
  double seconds = 0;    // the simulation's time
  bool showTime = true;
  bool perPattern = false;  // a line for each pattern with new detections
};

struct FaultCounts {
  uint64_t faults = 0;
  uint64_t detected = 0;
  uint64_t possiblyDetected = 0;
  uint64_t undetected = 0;
  // detected / faults in percent; 100 without faults.
  double coverage() const;
};
FaultCounts countOutcomes(std::span<const FaultOutcome> outcomes);

// The summary (after the per-pattern table when asked for): circuit,
// patterns applied, faults, detected, possibly detected, undetected,
// coverage and time, one a line. Names come out printable.
void writeTextReport(const FaultRun& run, std::span<const FaultOutcome> outcomes,
                     std::ostream& out);
// The same as one JSON object, with the names of the faults not detected.
void writeJsonReport(const FaultRun& run, const FaultSites& sites, std::span<const Fault> faults,
                     std::span<const FaultOutcome> outcomes, std::ostream& out);
// The faults not detected, as a fault list that --faults reads back: the
// undetected ones, then, after a comment line, the possibly detected ones.
void writeUndetected(const FaultSites& sites, std::span<const Fault> faults,
                     std::span<const FaultOutcome> outcomes, std::ostream& out);

#endif  // GATESIM_FAULT_FAULT_REPORT_H
