#ifndef GATESIM_REPORTS_SCHEMATIC_LAYOUT_H
#define GATESIM_REPORTS_SCHEMATIC_LAYOUT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "netlist/netlist.h"

// The largest circuit the waveform page draws: above this many gates (or
// four times as many edges) Graphviz's layout takes too long for a page, and
// the page says the circuit is too big to draw.
constexpr size_t kMaxSchematicGates = 2000;

// True when this build lays out schematics (it was linked with libgraphviz).
bool schematicLayoutAvailable();

// The "schematic" member of the wave data (reports/wave_data.h), starting with
// a comma: the graph of schematicGraph() laid out by Graphviz's dot, as
// {"width", "height", "nodes": [{"id", "kind" ("input", "gate", "output",
// "wire"), "label", "wire", "x", "y", "w", "h"}], "edges": [{"wire",
// "label", "points": [x0, y0, ...]}]} in points with y downwards, each edge
// a cubic B-spline; or {"none": "the reason"} when the circuit is too big,
// the build has no Graphviz or the layout failed. Graphviz's own messages
// are swallowed.
std::string schematicMember(const Netlist& netlist, std::string_view name);

#endif  // GATESIM_REPORTS_SCHEMATIC_LAYOUT_H
