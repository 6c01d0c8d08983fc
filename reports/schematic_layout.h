#ifndef GATESIM_REPORTS_SCHEMATIC_LAYOUT_H
#define GATESIM_REPORTS_SCHEMATIC_LAYOUT_H

#include <cstddef>
#include <string>
#include <string_view>

#include <vector>

#include "netlist/netlist.h"
#include "netlist/storage_cells.h"

// The largest circuit the waveform page draws: above this many gates, twice
// as many nodes (inputs, gates, outputs and points for undriven wires) or
// four times as many edges, counted before anything is built (a storage
// cell drawn as one counts as one gate), the page says the circuit is too
// big to draw.
constexpr size_t kMaxSchematicGates = 2000;

// How long the layout may take, in seconds, by default (--schematic-time).
constexpr double kSchematicSeconds = 10;
// Above this many edges the layout is a cheaper one: the edges' labels are
// left out of it (the page still draws them) and Graphviz's iterations are
// bounded.
constexpr size_t kCheapLayoutEdges = 400;

// True when this build lays out schematics (it was linked with libgraphviz).
bool schematicLayoutAvailable();

// The "schematic" member of the wave data (reports/wave_data.h), starting with
// a comma: the graph of schematicGraph() laid out by Graphviz's dot, as
// {"width", "height", "nodes": [{"id", "kind" ("input", "gate", "output",
// "wire", "cell"), "label", "wire", "x", "y", "w", "h"}], "edges": [{"wire",
// "label", "points": [x0, y0, ...]}]} in points with y downwards, each edge
// a cubic B-spline, and "note" when the wires are drawn straight; or
// {"none": "the reason"} when the circuit is too big, the build has no
// Graphviz or the layout failed or took too long. Graphviz's own messages
// are swallowed.
//
// The layout runs in a child process, ended after `seconds` and bounded to
// a gigabyte more memory than this process has. When the first layout
// takes more than 60 % of the time (or fails), a second one without the
// routing of the wires (drawn straight from node to node) gets the rest.
// With `cells`, each storage cell is one node in place of its gates (see
// schematicGraph), counted as one gate in the bounds, and its node has
// "kind":"cell", "detail" (its kind and edge) and "pins": [{"name", "wire",
// "output", "x", "y", "w", "h"}], the boxes of its pins in the drawing.
std::string schematicMember(const Netlist& netlist, std::string_view name,
                            double seconds = kSchematicSeconds,
                            const std::vector<StorageCell>* cells = nullptr);

#endif  // GATESIM_REPORTS_SCHEMATIC_LAYOUT_H
