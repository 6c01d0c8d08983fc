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
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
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

constexpr std::string_view kKinds[] = {"input", "gate", "output", "wire", "cell"};
std::string_view kindName(char kind) {
  return kKinds[kind == 'i' ? 0 : kind == 'g' ? 1 : kind == 'o' ? 2 : kind == 'c' ? 4 : 3];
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

void appendPoint(std::string& out, double x, double y) {
  appendNumber(out, x);
  out += ',';
  appendNumber(out, y);
}

// Graphviz's bounds on its work, for a cheap layout: fewer passes of
// crossing reduction and of network simplex than it would take, which
// keeps a layout of a few thousand edges to seconds.
constexpr std::string_view kBoundedWork = "mclimit=0.3; nslimit=0.5; nslimit1=0.5; searchsize=20;";
constexpr std::string_view kStraightNote =
    "Routing the wires took too long: they are drawn straight from node to node.";

// A cell's kind and its pins, each with the box of its field of the
// record, as ,"detail":...,"pins":[{"name","wire","output","x","y","w","h"}].
template <class X, class Y>
void appendCellPins(std::string& out, const SchematicGraph::Node& node, Agnode_t* n, const X& x,
                    const Y& y) {
  out += ",\"detail\":";
  appendJsonString(out, node.detail);
  out += ",\"pins\":[";
  // The record's leaves, by port.
  std::unordered_map<std::string, boxf> boxes;
  std::vector<const field_t*> stack;
  if (ND_shape_info(n) != nullptr) stack.push_back(static_cast<const field_t*>(ND_shape_info(n)));
  while (!stack.empty()) {
    const field_t* f = stack.back();
    stack.pop_back();
    if (f->id != nullptr) boxes[f->id] = f->b;
    for (int k = 0; k < f->n_flds; ++k) stack.push_back(f->fld[k]);
  }
  const pointf centre = ND_coord(n);
  bool first = true;
  for (const SchematicGraph::Pin& pin : node.pins) {
    std::string port = pin.name;
    for (char& c : port) c = static_cast<char>(c - 'A' + 'a');
    out += first ? "{\"name\":" : ",{\"name\":";
    first = false;
    appendJsonString(out, pin.name);
    out += ",\"wire\":" + std::to_string(pin.wire) + ",\"output\":" + (pin.output ? "true" : "false");
    const auto found = boxes.find(port);
    if (found != boxes.end()) {
      const boxf b = found->second;
      out += ",\"x\":";
      appendNumber(out, x(centre.x + (b.LL.x + b.UR.x) / 2));
      out += ",\"y\":";
      appendNumber(out, y(centre.y + (b.LL.y + b.UR.y) / 2));
      out += ",\"w\":";
      appendNumber(out, b.UR.x - b.LL.x);
      out += ",\"h\":";
      appendNumber(out, b.UR.y - b.LL.y);
    }
    out += '}';
  }
  out += ']';
}

// The schematic member, laid out in this process: a cheap layout leaves the
// edges' labels out of Graphviz's input and bounds its work; a straight one
// routes no wires, and draws each from its driver's right side to the left
// side of what it feeds.
std::string layOut(const Netlist& netlist, const SchematicGraph& graph, std::string_view name,
                   bool cheap, bool straight) {
  std::string attributes;
  if (cheap) attributes += kBoundedWork;
  if (straight) attributes += " splines=none;";
  std::ostringstream dot;
  writeDot(dot, graph, name, {!cheap, attributes});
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
  const auto x = [&](double at) { return at - box.LL.x + 4; };
  const auto y = [&](double at) { return top - at + 4; };
  std::string out = ",\"schematic\":{\"width\":";
  appendNumber(out, box.UR.x - box.LL.x + 8);
  out += ",\"height\":";
  appendNumber(out, box.UR.y - box.LL.y + 8);
  if (straight) {
    out += ",\"note\":";
    appendJsonString(out, kStraightNote);
  }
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
    appendNumber(out, x(ND_coord(n).x));
    out += ",\"y\":";
    appendNumber(out, y(ND_coord(n).y));
    out += ",\"w\":";
    appendNumber(out, ND_width(n) * 72);
    out += ",\"h\":";
    appendNumber(out, ND_height(n) * 72);
    if (node.kind == 'c') appendCellPins(out, node, n, x, y);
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
      if (index < 0) continue;
      std::string points;
      if (straight) {
        // A cubic piece along the straight line, at thirds.
        const pointf from = ND_coord(agtail(e));
        const pointf to = ND_coord(aghead(e));
        const double x0 = from.x + ND_width(agtail(e)) * 36, x3 = to.x - ND_width(aghead(e)) * 36;
        for (int k = 0; k < 4; ++k) {
          if (k > 0) points += ',';
          appendPoint(points, x(x0 + (x3 - x0) * k / 3), y(from.y + (to.y - from.y) * k / 3));
        }
      } else {
        if (ED_spl(e) == nullptr || ED_spl(e)->size == 0) continue;
        const bezier& curve = ED_spl(e)->list[0];
        for (int k = 0; k < curve.size; ++k) {
          if (k > 0) points += ',';
          appendPoint(points, x(curve.list[k].x), y(curve.list[k].y));
        }
        if (curve.eflag) {
          // The arrow's tip, reached by a straight last piece.
          for (int k = 0; k < 3; ++k) {
            points += ',';
            appendPoint(points, x(curve.ep.x), y(curve.ep.y));
          }
        }
      }
      out += first ? "\n{\"wire\":" : ",\n{\"wire\":";
      out += std::to_string(wire) + ",\"label\":";
      appendJsonString(out, labels[static_cast<size_t>(index)]);
      out += ",\"points\":[" + points + "]}";
      first = false;
    }
  }
  out += "]}";
  gvFreeLayout(context, g);
  agclose(g);
  gvFreeContext(context);
  return out;
}

// The bytes of address space this process has mapped.
size_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct ChildResult {
  enum class Status { DONE, TOO_LONG, FAILED } status = Status::FAILED;
  std::string text;
};

// Runs `work` in a child process, which sends back what it returns through
// a pipe, with at most a gigabyte more memory than this process has; ends it
// after `seconds`. The child dies with this process, and leaves the signals
// that end a run to their defaults, so that no handler of this process runs
// in it.
ChildResult inChild(const std::function<std::string()>& work, double seconds) {
  ChildResult result;
  int ends[2];
  if (pipe(ends) != 0) return result;
  [[maybe_unused]] const size_t mapped = mappedBytes();  // not limited under the sanitizers
  std::cout.flush();
  std::cerr.flush();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return result;
  }
  if (child == 0) {
    close(ends[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    // Defaults, and not blocked either (the programs block these three in
    // every thread and wait for them in one of their own, which the child
    // does not have).
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      std::signal(signal, SIG_DFL);
      sigaddset(&stops, signal);
    }
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers map far more address space than they use.
    const rlimit memory{mapped + (size_t{1} << 30), mapped + (size_t{1} << 30)};
    setrlimit(RLIMIT_AS, &memory);
#endif
    int status = 0;
    try {
      const std::string text = work();
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(ends[1], text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          status = 1;
          break;
        }
        at += static_cast<size_t>(n);
      }
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  close(ends[1]);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buffer[1 << 16];
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd wait{ends[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else {
      result.text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(ends[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) {
    result.status = ChildResult::Status::TOO_LONG;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.status = ChildResult::Status::DONE;
  }
  return result;
}

std::string seconds(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Lays the graph out within `limit` seconds: the layout of the wires
// routed, and when it takes 60 % of the time or fails, one with the wires
// straight.
std::string layOutInTime(const Netlist& netlist, const SchematicGraph& graph, std::string_view name,
                         double limit) {
  const bool cheap = graph.edges.size() > kCheapLayoutEdges;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  ChildResult routed = inChild([&] { return layOut(netlist, graph, name, cheap, false); }, limit * 0.6);
  if (routed.status == ChildResult::Status::DONE) return routed.text;
  // The routing of long wires takes the most time and memory.
  const double left = limit - std::chrono::duration<double>(Clock::now() - start).count();
  ChildResult straight = inChild([&] { return layOut(netlist, graph, name, true, true); }, left);
  if (straight.status == ChildResult::Status::DONE) return straight.text;
  if (straight.status == ChildResult::Status::TOO_LONG) {
    return none("Graphviz took more than " + seconds(limit) +
                " s to lay out the circuit, the bound that --schematic-time sets: the waveforms "
                "only.");
  }
  return none("Graphviz could not lay out the circuit (it ran out of memory or failed): no "
              "schematic.");
}

}  // namespace

#else

bool schematicLayoutAvailable() { return false; }

namespace {

std::string layOutInTime(const Netlist&, const SchematicGraph&, std::string_view, double) {
  return none("This gatesim-html was built without Graphviz (libgraphviz-dev): no schematic.");
}

}  // namespace

#endif

std::string schematicMember(const Netlist& netlist, std::string_view name, double seconds,
                            const std::vector<StorageCell>* cells) {
  // Counted first: a few wires with many drivers make millions of edges.
  const SchematicSize size = schematicSize(netlist, cells);
  const auto tooMany = [](uint64_t count, std::string_view what, uint64_t most) {
    return none("The circuit has " + std::to_string(count) + " " + std::string(what) +
                ", too many to draw (at most " + std::to_string(most) + "): the waveforms only.");
  };
  if (size.gates > kMaxSchematicGates) {
    return tooMany(size.gates, cells != nullptr && !cells->empty() ? "gates and storage cells" : "gates",
                   kMaxSchematicGates);
  }
  if (size.nodes > 2 * kMaxSchematicGates) {
    return tooMany(size.nodes, "inputs, gates, outputs and undriven wires", 2 * kMaxSchematicGates);
  }
  if (size.edges > 4 * kMaxSchematicGates) {
    return tooMany(size.edges, "connections", 4 * kMaxSchematicGates);
  }
  return layOutInTime(netlist, schematicGraph(netlist, cells), name, seconds);
}
