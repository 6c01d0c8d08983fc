#include "reading/yosys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Excerpts of Yosys 0.23's logs of synthesis that succeeded, and what
// gatesim-import makes of them.
TEST(YosysLog, RefusesWhatYosysPassesWithAWarning) {
  const struct {
    const char* log;
    bool fits;
    const char* err;
  } cases[] = {
      {"3.6. Executing CHECK pass (checking for obvious problems).\n"
       "Found and reported 0 problems.\n",
       true, ""},
      // Warnings stay warnings, each once, with or without a place; ABC's
      // own and the lines that a warning lists are left out.
      {"Warning: found logic loop in module sr:\n"
       "    cell $not$sr.v:2$2 ($not)\n"
       "Warning: Replacing memory \\m with list of registers. See m.v:3\n"
       "m.v:4: Warning: Identifier `\\w' is implicitly declared.\n"
       "ABC: Warning: The network is combinational (run \"fraig\" or \"fraig_sweep\").\n"
       "Warnings: 2 unique messages, 2 total\n"
       "Warning: found logic loop in module sr:\n",
       true,
       "yosys: Warning: found logic loop in module sr:\n"
       "yosys: Warning: Replacing memory \\m with list of registers. See m.v:3\n"
       "yosys: m.v:4: Warning: Identifier `\\w' is implicitly declared.\n"},
      // A hierarchical reference: its wire has no driver, said once.
      {"t.v:9: Warning: Identifier `\\u1.s' is implicitly declared.\n"
       "Warning: Wire t.\\u1.s is used but has no driver.\n",
       false,
       "t.v:9: error: \"u1.s\" is a hierarchical reference, which Yosys does not synthesise (it "
       "makes a new, undriven wire of that name); bring the signal out through a port of the "
       "module\n"},
      {"Warning: Yosys has only limited support for tri-state logic at the moment. (bus.v:2)\n",
       false,
       "bus.v:2: error: a high-impedance value z (tri-state logic, an inout port): gatesim's "
       "gates drive 0, 1 or x, never z, and Yosys would drop it; choose between the drivers "
       "with a multiplexer instead\n"},
      {"Warning: multiple conflicting drivers for t.\\t:\n"
       "    port Y[0] of cell $flatten\\u1.$xor$half.v:2$1 ($xor)\n"
       "    port Y[0] of cell $flatten\\u2.$xor$half.v:2$1 ($xor)\n"
       "Found and reported 1 problems.\n",
       false,
       "half.v:2: error: the wire \"t\" of module t has more than one driver (Yosys would keep "
       "one of them); a wire takes one driver\n"},
      // A note of opt_dff, not a warning; other notes stay in the log.
      {"Adding SRST signal on $procdff$3 ($aldff) from module t (D = \\d, Q = \\q, rval = "
       "1'0).\n"
       "Adding SRST signal on $procdff$4 ($dff) from module t (D = \\e, Q = \\p, rval = 1'0).\n",
       false,
       "t.v: error: the register \"q\" loads a value that is no constant asynchronously and has "
       "a synchronous reset besides, which Yosys drops from it; reset it asynchronously, or "
       "make the load synchronous\n"},
      {"Warning: Wire t.\\u2.b is used but has no driver.\n", false,
       "t.v: error: the wire \"u2.b\" of module t is read, but nothing drives it (Yosys would "
       "take any value for it); assign it, or connect the port it stands for\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(reviewYosysLog(c.log, "t.v", err), c.fits) << c.log;
    EXPECT_EQ(err.str(), c.err) << c.log;
  }
}

}  // namespace
