// Writing the Yosys script and running Yosys without a shell.

#include "reading/yosys.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "netlist/text.h"

extern char** environ;

namespace {

// The cells the BLIF reader knows, for dfflegalize: every other flip-flop
// (with an enable, a synchronous reset...) becomes one of them and logic.
constexpr const char* kCells[] = {
    "$_DFF_P_",     "$_DFF_N_",     "$_DFF_PP0_",   "$_DFF_PP1_",   "$_DFF_PN0_",
    "$_DFF_PN1_",   "$_DFF_NP0_",   "$_DFF_NP1_",   "$_DFF_NN0_",   "$_DFF_NN1_",
    "$_DFFSR_PPP_", "$_DFFSR_PPN_", "$_DFFSR_PNP_", "$_DFFSR_PNN_", "$_DFFSR_NPP_",
    "$_DFFSR_NPN_", "$_DFFSR_NNP_", "$_DFFSR_NNN_", "$_DLATCH_P_",  "$_DLATCH_N_",
    "$_DLATCH_PP0_", "$_DLATCH_PP1_", "$_DLATCH_PN0_", "$_DLATCH_PN1_", "$_DLATCH_NP0_",
    "$_DLATCH_NP1_", "$_DLATCH_NN0_", "$_DLATCH_NN1_",
};

std::string quoted(std::string_view name) { return std::string("\"").append(name).append("\""); }

}  // namespace

std::string unquotableReason(std::string_view name) {
  if (name.empty()) return "it is empty";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return "it holds a control byte";
    if (c == '"') return "it holds a double quote";
    if (c == ';') return "it holds a semicolon, which ends a command";
    if (c == '#') return "it holds a '#', which starts a comment";
    if (c == '\\') return "it holds a backslash";
  }
  if (name.front() == '-') return "it starts with '-', which reads as an option";
  if (name.front() == ' ' || name.back() == ' ') return "it starts or ends with a blank";
  return "";
}

std::string yosysLiteralName(std::string_view name) {
  std::string literal;
  if (name.front() == '+' || name.front() == '~') literal = "./";
  for (const char c : name) {
    if (c == '*' || c == '?' || c == '[') literal.push_back('\\');
    literal.push_back(c);
  }
  return literal;
}

bool isPlainIdentifier(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '$') return false;
  }
  return true;
}

std::string yosysScript(const YosysJob& job) {
  std::string script = "# Made by gatesim-import: Verilog to gates that gatesim simulates.\n";
  for (const std::string& source : job.sources) {
    script.append("read_verilog ").append(quoted(yosysLiteralName(source))).append("\n");
  }
  script.append("hierarchy -check ")
      .append(job.top.empty() ? std::string("-auto-top") : "-top " + job.top)
      .append("\n");
  script.append("synth -flatten\n");
  script.append("# flip-flops and latches as the cells gatesim-import builds of gates\n");
  script.append("dfflegalize");
  for (const char* cell : kCells) script.append(" -cell ").append(cell).append(" 01");
  script.append("\n");
  script.append("# the logic as two-input gates of the kinds gatesim has\n");
  script.append("abc -g AND,NAND,OR,NOR,XOR,XNOR\n");
  script.append("opt_clean\n");
  script.append("write_blif ").append(quoted(job.blif)).append("\n");
  return script;
}

namespace {

// The lines of Yosys's log worth showing: from its first error on, or its
// last lines when it names none.
std::string errorLines(const std::string& log) {
  size_t start = log.find("ERROR");
  if (start != std::string::npos) {
    start = log.rfind('\n', start);
    start = start == std::string::npos ? 0 : start + 1;
  } else {
    start = log.size();
    for (int lines = 0; lines < 6 && start > 0; ++lines) {
      start = log.rfind('\n', start - 2);
      start = start == std::string::npos ? 0 : start + 1;
      if (start == 0) break;
    }
  }
  return log.substr(start);
}

// The last place "FILE.v:LINE" that `log` names before `end`, as Yosys
// names the process or cell it works on; empty when there is none.
std::string lastPlace(const std::string& log, size_t end) {
  size_t at = log.rfind(".v:", end);
  while (at != std::string::npos) {
    size_t digits = at + 3;
    while (digits < log.size() && log[digits] >= '0' && log[digits] <= '9') ++digits;
    if (digits > at + 3) {
      size_t start = at;
      while (start > 0 && std::strchr(" \t\n`'\"$\\(", log[start - 1]) == nullptr) --start;
      return log.substr(start, digits - start);
    }
    if (at == 0) break;
    at = log.rfind(".v:", at - 1);
  }
  return "";
}

}  // namespace

bool runYosys(const std::string& yosys, const std::string& scriptFile, const std::string& logFile,
              const std::string& temporaryFolder, std::ostream& err, std::string& log,
              std::string_view program, ChildWatch* watch) {
  ChildWatch noWatch;
  if (watch == nullptr) watch = &noWatch;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string path = yosys;
  std::string script = "-s";
  std::string file = scriptFile;
  char* argv[] = {path.data(), script.data(), file.data(), nullptr};
  // Its own process group, no signal blocked whatever this program blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  // The environment with TMPDIR in the folder given.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("TMPDIR=")) environment.emplace_back(*variable);
  }
  environment.push_back("TMPDIR=" + temporaryFolder);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  watch->starting();
  const int started =
      yosys.find('/') == std::string::npos
          ? posix_spawnp(&child, path.c_str(), &actions, &attributes, argv, envp.data())
          : posix_spawn(&child, path.c_str(), &actions, &attributes, argv, envp.data());
  watch->started(started == 0 ? child : -1);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    err << program << ": cannot run Yosys ('" << printable(yosys) << "': "
        << std::strerror(started)
        << "); install it (Debian: apt-get install yosys) or name it with --yosys PATH\n";
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      watch->ended(child);
      err << program << ": waiting for Yosys failed: " << std::strerror(errno) << "\n";
      return false;
    }
  }
  watch->ended(child);
  std::ifstream in(logFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  log = text.str();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && log.empty()) {
    err << program << ": cannot run Yosys ('" << printable(yosys)
        << "'); install it (Debian: apt-get install yosys) or name it with --yosys PATH\n";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    err << program << ": Yosys failed";
    if (WIFSIGNALED(status)) err << " (signal " << WTERMSIG(status) << ")";
    err << ":\n";
    const std::string shown = errorLines(log);
    std::istringstream lines(shown);
    std::string line;
    while (std::getline(lines, line)) err << printable(line) << "\n";
    // An error of Yosys's later passes names no place: the last one it
    // named before is where it was working.
    const std::string place = lastPlace(shown, shown.size());
    const std::string before = lastPlace(log, log.size() - shown.size());
    if (place.empty() && !before.empty()) {
      err << program << ": Yosys was working on " << printable(before) << "\n";
    }
    return false;
  }
  return true;
}

namespace {

// A name of Yosys's log as the design wrote it: "\\t" is t; a name of
// Yosys's own ("$...") stays as it is.
std::string_view designName(std::string_view name) {
  return name.starts_with('\\') ? name.substr(1) : name;
}

// Where `text` names a place "FILE.v:LINE" (a cell's name holds the place
// of its source), or empty.
std::string placeIn(std::string_view text) {
  const std::string copy(text);
  return lastPlace(copy, copy.size());
}

// The error for the warning `line` (and the lines that follow it, `more`),
// or empty for a warning that stays one.
std::string refusal(std::string_view line, std::string_view more, std::string_view designFile) {
  auto at = [&](std::string_view place) {
    return (place.empty() ? std::string(designFile) : printableString(place)) + ": error: ";
  };
  // "top.v:9: Warning: Identifier `\\u1.s' is implicitly declared."
  constexpr std::string_view kImplicit = "Warning: Identifier `";
  if (const size_t w = line.find(kImplicit); w != std::string_view::npos) {
    std::string_view name = line.substr(w + kImplicit.size());
    name = designName(name.substr(0, name.find('\'')));
    if (name.find('.') == std::string_view::npos) return "";
    std::string_view place = line.substr(0, w);
    while (place.ends_with(' ') || place.ends_with(':')) place.remove_suffix(1);
    return at(place) + "\"" + printableString(name) +
           "\" is a hierarchical reference, which Yosys does not synthesise (it makes a new, "
           "undriven wire of that name); bring the signal out through a port of the module";
  }
  // "Warning: Yosys has only limited support for tri-state logic at the
  // moment. (top.v:2)"
  if (line.find("limited support for tri-state logic") != std::string_view::npos) {
    std::string_view place = line.substr(line.rfind('(') + 1);
    if (place.ends_with(')')) place.remove_suffix(1);
    return at(place) +
           "a high-impedance value z (tri-state logic, an inout port): gatesim's gates drive "
           "0, 1 or x, never z, and Yosys would drop it; choose between the drivers with a "
           "multiplexer instead";
  }
  // "Warning: multiple conflicting drivers for top.\\t:", then the ports
  // that drive it, one a line.
  constexpr std::string_view kDrivers = "Warning: multiple conflicting drivers for ";
  if (line.starts_with(kDrivers)) {
    std::string_view wire = line.substr(kDrivers.size());
    if (wire.ends_with(':')) wire.remove_suffix(1);
    const size_t dot = wire.find('.');
    return at(placeIn(more)) + "the wire \"" + printableString(designName(wire.substr(dot + 1))) +
           "\" of module " + printableString(designName(wire.substr(0, dot))) +
           " has more than one driver (Yosys would keep one of them); a wire takes one driver";
  }
  // "Adding SRST signal on $procdff$3 ($aldff) from module top (D = \\d,
  // Q = \\q, rval = 2'00)." (opt_dff), not a warning: the flip-flop that
  // comes of it keeps its asynchronous load and loses the reset.
  constexpr std::string_view kLoadReset = "Adding SRST signal on ";
  if (line.starts_with(kLoadReset) && line.find(" ($aldff") != std::string_view::npos) {
    const size_t named = line.find("Q = ");
    std::string_view q = named == std::string_view::npos ? "?" : line.substr(named + 4);
    q = q.substr(0, q.find_first_of(",)"));
    return at("") + "the register \"" + printableString(designName(q)) +
           "\" loads a value that is no constant asynchronously and has a synchronous reset "
           "besides, which Yosys drops from it; reset it asynchronously, or make the load "
           "synchronous";
  }
  // "Warning: Wire top.\\w is used but has no driver."
  constexpr std::string_view kWire = "Warning: Wire ";
  constexpr std::string_view kUndriven = " is used but has no driver.";
  if (line.starts_with(kWire) && line.ends_with(kUndriven)) {
    std::string_view wire = line.substr(kWire.size());
    wire.remove_suffix(kUndriven.size());
    const size_t dot = wire.find('.');
    return at("") + "the wire \"" + printableString(designName(wire.substr(dot + 1))) +
           "\" of module " + printableString(designName(wire.substr(0, dot))) +
           " is read, but nothing drives it (Yosys would take any value for it); assign it, "
           "or connect the port it stands for";
  }
  return "";
}

}  // namespace

bool reviewYosysLog(std::string_view log, std::string_view designFile, std::ostream& err) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < log.size();) {
    const size_t end = std::min(log.find('\n', start), log.size());
    lines.push_back(log.substr(start, end - start));
    start = end + 1;
  }
  std::unordered_set<std::string_view> shown;
  std::unordered_set<std::string_view> references;  // the hierarchical references refused
  bool fits = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t warning = line.find("Warning: ");
    const bool notice = line.starts_with("Adding SRST signal on ");
    if ((warning == std::string_view::npos && !notice) || line.starts_with("ABC:")) continue;
    // The lines that a warning ending in ':' lists, each indented.
    std::string more;
    for (size_t k = i + 1; k < lines.size() && lines[k].starts_with("    "); ++k) {
      more.append(lines[k]).append("\n");
    }
    if (!shown.insert(line).second) continue;
    // The wire that Yosys makes of a hierarchical reference has no driver:
    // one message says so.
    if (!references.empty() && line.starts_with("Warning: Wire ")) {
      const size_t dot = line.find(".\\");
      const size_t end = line.find(' ', dot);
      if (dot != std::string_view::npos && references.count(line.substr(dot + 2, end - dot - 2))) {
        continue;
      }
    }
    const std::string refused = refusal(line, more, designFile);
    constexpr std::string_view kIdentifier = "Identifier `\\";
    if (const size_t at = line.find(kIdentifier); !refused.empty() && at != std::string_view::npos) {
      const std::string_view name = line.substr(at + kIdentifier.size());
      references.insert(name.substr(0, name.find('\'')));
    }
    if (!refused.empty()) {
      err << refused << "\n";
      fits = false;
    } else if (warning == 0 || (!notice && line.substr(0, warning).ends_with(": "))) {
      err << "yosys: " << printable(line) << "\n";
    }
  }
  return fits;
}
