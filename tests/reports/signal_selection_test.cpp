#include "reports/signal_selection.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "reading/circuit_reader.h"
#include "reports/signal_names.h"

namespace {

TEST(GlobMatches, StarsAndQuestionMarks) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"a", "a", true},          {"a", "ab", false},        {"*", "", true},
      {"*", "anything", true},   {"a*", "a", true},         {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},   {"*c*", "abcd", true},     {"a?c", "abc", true},
      {"a?c", "ac", false},      {"q[0]", "q[0]", true},    {"q[*]", "q[12]", true},
      {"u1.*", "u1.q", true},    {"u1.*", "u10.q", false},  {"*.*.*", "a.b", false},
      {"a**b", "ab", true},      {"*a*a*a", "aaaa", true},  {"*a*a*a", "aab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
  }
}

TEST(ParseSignalPatterns, CommasSeparateAndNoneIsEmpty) {
  std::vector<std::string> patterns;
  std::string error;
  EXPECT_TRUE(parseSignalPatterns("a,q*,u1.b", patterns, error));
  EXPECT_TRUE(parseSignalPatterns("c", patterns, error));
  EXPECT_EQ(patterns, (std::vector<std::string>{"a", "q*", "u1.b", "c"}));
  for (const char* bad : {"", "a,", ",a", "a,,b"}) {
    EXPECT_FALSE(parseSignalPatterns(bad, patterns, error)) << bad;
    EXPECT_NE(error.find("--signals"), std::string::npos);
  }
}

// Which of the wires the selection keeps, by their names.
struct Chosen {
  explicit Chosen(const SignalSelection& selection) {
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(
        "INPUT a 1 INPUT q[0] 2 INPUT q[1] 3 OUTPUT u1.s 4 OUTPUT u1.sub.t 5 OUTPUT u2.s 6 "
        "OUTPUT alias 1 AND 1 1 2 7 NOT 1 7 4 NOT 1 2 5 NOT 1 3 6",
        "c.txt", netlist, messages));
    const UsedWires used(netlist);
    std::vector<uint8_t> selected;
    const SignalNames names(netlist, used);
    ok = selectWires(netlist, names, selection, selected, error);
    for (size_t i = 0; ok && i < used.size(); ++i) {
      if (selected[i]) kept += (kept.empty() ? "" : " ") + names[used.wires()[i]];
    }
  }
  Netlist netlist;
  bool ok = false;
  std::string error;
  std::string kept;
};

TEST(SelectWires, NamesGlobsBusesScopesAndDepths) {
  struct Case {
    SignalSelection selection;
    const char* kept;
  };
  const Case cases[] = {
      {{{}, "", 0}, "a q[0] q[1] u1.s u1.sub.t u2.s w7"},
      {{{"a"}, "", 0}, "a"},
      {{{"alias"}, "", 0}, "a"},  // a second name of the wire
      {{{"q"}, "", 0}, "q[0] q[1]"},  // a bus by its name
      {{{"q[1]", "w*"}, "", 0}, "q[1] w7"},
      {{{"u?.s"}, "", 0}, "u1.s u2.s"},
      {{{}, "u1", 0}, "u1.s u1.sub.t"},
      {{{}, "u1", 1}, "u1.s"},
      {{{}, "", 1}, "a q[0] q[1] w7"},
      {{{}, "", 2}, "a q[0] q[1] u1.s u2.s w7"},
      {{{"*s*"}, "u1", 0}, "u1.s u1.sub.t"},
  };
  for (const Case& c : cases) {
    const Chosen chosen(c.selection);
    EXPECT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.kept, c.kept) << c.kept;
  }
}

TEST(SelectWires, WhatKeepsNothingIsAnError) {
  struct Case {
    SignalSelection selection;
    const char* error;
  };
  const Case cases[] = {
      {{{"a", "nothing*"}, "", 0}, "--signals 'nothing*' matches no signal"},
      {{{"a"}, "u1", 0}, "--signals 'a' matches no signal within --scope and --depth"},
      {{{}, "u3", 0}, "--scope 'u3' holds no signal"},
      {{{}, "u1.sub", 0}, ""},  // u1.sub.t
      {{{}, "u\x01", 0}, "--scope 'u\\x01' holds no signal"},
  };
  for (const Case& c : cases) {
    const Chosen chosen(c.selection);
    EXPECT_EQ(chosen.ok, c.error[0] == 0) << c.error;
    EXPECT_EQ(chosen.error, c.error);
  }
}

}  // namespace
