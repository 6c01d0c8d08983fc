// The schematic of the waveform page, laid out by libgraphviz in process:
// the DOT text of writeDot goes in, the positions of the nodes and the
// splines of the edges come out as numbers, and the page draws them. No
// string that Graphviz writes reaches the page.

#include "reports/schematic_layout.h"

#include <charconv>
#include <sstream>
#include <unordered_map>

#include "reports/dot_writer.h"
#include "reports/markup_text.h"

#ifdef GATESIM_HAVE_GRAPHVIZ
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#endif

namespace {

std::string none(std::string_view why) {
  std::string member = ",\"schematic\":{\"none\":";
  appendJsonString(member, why);
  return member + "}";
}

#ifdef GATESIM_HAVE_GRAPHVIZ
void appendNumber(std::string& out, double value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
  out.append(digits, static_cast<size_t>(result.ptr - digits));
}

int quiet(char*) { return 0; }

constexpr std::string_view kKinds[] = {"input", "gate", "output", "wire"};
std::string_view kindName(char kind) {
  return kKinds[kind == 'i' ? 0 : kind == 'g' ? 1 : kind == 'o' ? 2 : 3];
}
#endif

}  // namespace

#ifdef GATESIM_HAVE_GRAPHVIZ

#if defined(__SANITIZE_ADDRESS__)
// Graphviz and the font libraries it loads keep caches until the process
// ends, which LeakSanitizer would report as leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgvc.so\nleak:libcgraph.so\nleak:libcdt.so\nleak:libgvplugin\n"
         "leak:libfontconfig.so\nleak:libpango\nleak:libcairo\nleak:libglib\nleak:libexpat\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

bool schematicLayoutAvailable() { return true; }

namespace {

std::string layOut(const Netlist& netlist, const SchematicGraph& graph, std::string_view name) {
  std::ostringstream dot;
  writeDot(dot, graph, name);
  const std::string text = dot.str();

  agseterrf(quiet);
  agseterr(AGMAX);
  GVC_t* context = gvContext();
  if (context == nullptr) return none("Graphviz could not start: no schematic.");
  Agraph_t* g = agmemread(text.c_str());
  if (g == nullptr || gvLayout(context, g, "dot") != 0) {
    if (g != nullptr) agclose(g);
    gvFreeContext(context);
    return none("Graphviz could not lay out the circuit: no schematic.");
  }
  std::unordered_map<std::string_view, size_t> byId;
  for (size_t n = 0; n < graph.nodes.size(); ++n) byId[graph.nodes[n].id] = n;
  const boxf box = GD_bb(g);
  const double top = box.UR.y;
  std::string out = ",\"schematic\":{\"width\":";
  appendNumber(out, box.UR.x - box.LL.x + 8);
  out += ",\"height\":";
  appendNumber(out, box.UR.y - box.LL.y + 8);
  out += ",\"nodes\":[";
  bool first = true;
  for (Agnode_t* n = agfstnode(g); n != nullptr; n = agnxtnode(g, n)) {
    const auto found = byId.find(agnameof(n));
    if (found == byId.end()) continue;
    const SchematicGraph::Node& node = graph.nodes[found->second];
    out += first ? "\n{\"id\":\"" : ",\n{\"id\":\"";
    out += node.id + "\",\"kind\":\"" + std::string(kindName(node.kind)) + "\",\"label\":";
    appendJsonString(out, node.label);
    out += ",\"wire\":" + std::to_string(node.wire) + ",\"x\":";
    appendNumber(out, ND_coord(n).x - box.LL.x + 4);
    out += ",\"y\":";
    appendNumber(out, top - ND_coord(n).y + 4);
    out += ",\"w\":";
    appendNumber(out, ND_width(n) * 72);
    out += ",\"h\":";
    appendNumber(out, ND_height(n) * 72);
    out += '}';
    first = false;
  }
  out += "],\"edges\":[";
  const std::vector<std::string> labels = wireLabels(netlist);
  first = true;
  for (Agnode_t* n = agfstnode(g); n != nullptr; n = agnxtnode(g, n)) {
    for (Agedge_t* e = agfstout(g, n); e != nullptr; e = agnxtout(g, e)) {
      const char* wireText = agget(e, const_cast<char*>("wire"));
      int32_t wire = -1;
      if (wireText != nullptr) std::from_chars(wireText, wireText + std::char_traits<char>::length(wireText), wire);
      const int32_t index = wire < 0 ? -1 : netlist.indexOf(wire);
      if (index < 0 || ED_spl(e) == nullptr || ED_spl(e)->size == 0) continue;
      const bezier& curve = ED_spl(e)->list[0];
      out += first ? "\n{\"wire\":" : ",\n{\"wire\":";
      out += std::to_string(wire) + ",\"label\":";
      appendJsonString(out, labels[static_cast<size_t>(index)]);
      out += ",\"points\":[";
      for (int k = 0; k < curve.size; ++k) {
        if (k > 0) out += ',';
        appendNumber(out, curve.list[k].x - box.LL.x + 4);
        out += ',';
        appendNumber(out, top - curve.list[k].y + 4);
      }
      if (curve.eflag) {
        // The arrow's tip, reached by a straight last piece.
        for (int k = 0; k < 3; ++k) {
          out += ',';
          appendNumber(out, curve.ep.x - box.LL.x + 4);
          out += ',';
          appendNumber(out, top - curve.ep.y + 4);
        }
      }
      out += "]}";
      first = false;
    }
  }
  out += "]}";
  gvFreeLayout(context, g);
  agclose(g);
  gvFreeContext(context);
  return out;
}

}  // namespace

#else

bool schematicLayoutAvailable() { return false; }

namespace {

std::string layOut(const Netlist&, const SchematicGraph&, std::string_view) {
  return none("This gatesim-html was built without Graphviz (libgraphviz-dev): no schematic.");
}

}  // namespace

#endif

std::string schematicMember(const Netlist& netlist, std::string_view name) {
  if (netlist.gates().size() > kMaxSchematicGates) {
    return none("The circuit has " + std::to_string(netlist.gates().size()) +
                " gates, too many to draw (at most " + std::to_string(kMaxSchematicGates) +
                "): the waveforms only.");
  }
  const SchematicGraph graph = schematicGraph(netlist);
  if (graph.edges.size() > 4 * kMaxSchematicGates) {
    return none("The circuit has " + std::to_string(graph.edges.size()) +
                " connections, too many to draw (at most " + std::to_string(4 * kMaxSchematicGates) +
                "): the waveforms only.");
  }
  return layOut(netlist, graph, name);
}
