#ifndef GATESIM_TESTS_FAULT_FAULT_FIXTURES_H
#define GATESIM_TESTS_FAULT_FAULT_FIXTURES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "fault/fault_circuit.h"
#include "fault/fault_sites.h"
#include "netlist/imported_netlist.h"
#include "reading/bench_reader.h"
#include "reading/text_file.h"

// A netlist with its fault sites and its simulation, read from .bench text.
struct FaultFixture {
  ImportedNetlist netlist;
  FaultSites sites;
  FaultCircuit circuit;
  std::string err;

  bool build(int init = -1) {
    std::ostringstream messages;
    const bool ok = sites.build(netlist, "t.bench", messages) &&
                    circuit.build(sites, init, false, "t.bench", messages);
    err = messages.str();
    return ok;
  }
  bool read(std::string_view text, int init = -1) {
    std::ostringstream messages;
    if (!parseBench(text, "t.bench", netlist, messages)) {
      err = messages.str();
      return false;
    }
    return build(init);
  }
};

// The folder of the shared ISCAS netlists (../shared next to the source, or
// the folder GATESIM_SHARED names); empty when it is not there. Under
// CI=true a missing folder fails the test that asked.
inline std::string sharedNetlists(const std::string& set) {
  const char* shared = std::getenv("GATESIM_SHARED");
  std::string folder = shared != nullptr && *shared != '\0' ? shared : GATESIM_SHARED_DIR;
  folder.append("/").append(set);
  if (std::filesystem::is_directory(folder)) return folder;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") {
    ADD_FAILURE() << folder << " is missing, and CI must not skip the checks on it";
  }
  return {};
}

// Reads a shared netlist into `fixture`; false after a failure.
inline bool readShared(const std::string& path, FaultFixture& fixture, int init = -1) {
  std::string text;
  std::ostringstream messages;
  if (!readTextFile(path, text, messages)) {
    ADD_FAILURE() << messages.str();
    return false;
  }
  const bool ok = fixture.read(text, init);
  EXPECT_TRUE(ok) << fixture.err;
  return ok;
}

#endif  // GATESIM_TESTS_FAULT_FAULT_FIXTURES_H
