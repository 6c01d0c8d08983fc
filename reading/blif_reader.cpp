// Reads the combinational subset of BLIF, logical line by logical line.

#include "reading/blif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <span>
#include <vector>

#include "netlist/text.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

// How the lexer treats each byte.
enum ByteClass : uint8_t { NAME, BLANK, NEWLINE, COMMENT, BACKSLASH };

constexpr std::array<ByteClass, 256> kClass = [] {
  std::array<ByteClass, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) table[c] = BLANK;
  table['\n'] = NEWLINE;
  table['#'] = COMMENT;
  table['\\'] = BACKSLASH;
  return table;
}();

// Splits the text into logical lines of white-space separated tokens,
// joining a line that ends in a backslash with the next and dropping
// comments and empty lines.
class BlifLexer {
 public:
  explicit BlifLexer(std::string_view text) : text_(text) {}

  // Reads the next logical line that holds a token. False at the end.
  bool nextLine() {
    tokens_.clear();
    lines_.clear();
    const size_t size = text_.size();
    while (position_ < size) {
      switch (kClass[static_cast<unsigned char>(text_[position_])]) {
        case BLANK: ++position_; break;
        case NEWLINE:
          ++position_;
          ++line_;
          if (!tokens_.empty()) return true;
          break;
        case COMMENT: {
          const void* found = std::memchr(text_.data() + position_, '\n', size - position_);
          position_ = found == nullptr ? size
                                       : static_cast<size_t>(static_cast<const char*>(found) -
                                                             text_.data());
          break;
        }
        case BACKSLASH:
          if (continuation()) break;
          [[fallthrough]];
        case NAME: token(); break;
      }
    }
    return !tokens_.empty();
  }

  const std::vector<std::string_view>& tokens() const { return tokens_; }
  // The line of token `i` of the logical line.
  int64_t line(size_t i) const { return lines_[i]; }

 private:
  // Steps over a backslash that ends the line, and the line break.
  bool continuation() {
    size_t next = position_ + 1;
    if (next < text_.size() && text_[next] == '\r') ++next;
    if (next < text_.size() && text_[next] != '\n') return false;
    position_ = next + 1;
    ++line_;
    return true;
  }

  void token() {
    const size_t start = position_;
    const size_t size = text_.size();
    while (position_ < size) {
      const ByteClass c = kClass[static_cast<unsigned char>(text_[position_])];
      if (c == NAME) {
        ++position_;
      } else if (c == BACKSLASH) {
        size_t next = position_ + 1;
        if (next < size && text_[next] == '\r') ++next;
        if (next == size || text_[next] == '\n') break;
        ++position_;
      } else {
        break;
      }
    }
    tokens_.push_back(text_.substr(start, position_ - start));
    lines_.push_back(line_);
  }

  std::string_view text_;
  size_t position_ = 0;
  int64_t line_ = 1;
  std::vector<std::string_view> tokens_;
  std::vector<int64_t> lines_;
};

class BlifParser {
 public:
  BlifParser(std::string_view text, std::string_view fileName, ImportedNetlist& netlist,
             std::ostream& err)
      : in_(withoutByteOrderMark(text)),
        textSize_(text.size()),
        fileName_(fileName),
        netlist_(netlist),
        err_(err) {}

  bool parse() {
    netlist_.setName(nameFromFileName(fileName_));
    netlist_.reserveForText(textSize_);
    while (in_.nextLine()) {
      const std::vector<std::string_view>& tokens = in_.tokens();
      if (tokens[0][0] == '.') {
        inCover_ = false;
        if (!directive(tokens)) return false;
      } else if (ended_) {
        return fail(0, "\"", tokens[0], "\" follows .end");
      } else if (!inCover_) {
        return fail(0, "\"", tokens[0], "\" is neither a directive nor a cube of a .names");
      } else if (!cube(tokens)) {
        return false;
      }
    }
    dropDanglingAliases();
    return true;
  }

 private:
  // Yosys writes, for each other name of a net, a buffer from the net's own
  // name (".names NET ALIAS" with the cube "1 1", or ".conn NET ALIAS").
  // When its synthesis took the net apart (ABC keeps no net that only gives
  // names), the buffers stay, from a NET that nothing defines to ALIASes
  // that nothing uses, as of a wire between two instances of a flattened
  // module. They carry nothing and go, with the names only they held.
  void dropDanglingAliases() {
    bool undefined = false;
    for (size_t s = 0; s < netlist_.signalCount() && !undefined; ++s) {
      undefined = netlist_.driver(static_cast<int32_t>(s)) == ImportedNetlist::NO_DRIVER;
    }
    if (!undefined) return;
    std::vector<uint8_t> used(netlist_.signalCount(), 0);
    for (const ImportedGate& gate : netlist_.gates()) {
      for (const int32_t s : netlist_.gateInputs(gate)) used[static_cast<size_t>(s)] = 1;
    }
    for (const ImportedPort& port : netlist_.outputs()) used[static_cast<size_t>(port.signal)] = 1;
    const auto gates = netlist_.gates();
    std::vector<uint8_t> drop(gates.size(), 0);
    bool dropped = false;
    for (size_t g = 0; g < gates.size(); ++g) {
      const ImportedGate& gate = gates[g];
      const bool buffer = gate.kind == ImportedKind::BUFFER ||
                          (gate.kind == ImportedKind::COVER && gate.inputCount == 1 &&
                           coverTruthTable(netlist_, gate) == 0b10);
      if (buffer && !used[static_cast<size_t>(gate.output)] &&
          netlist_.driver(netlist_.gateInputs(gate)[0]) == ImportedNetlist::NO_DRIVER) {
        drop[g] = 1;
        dropped = true;
      }
    }
    if (dropped) netlist_.removeGates(drop);
  }

  bool directive(const std::vector<std::string_view>& tokens) {
    const std::string_view word = tokens[0];
    if (word == ".model") {
      if (seenModel_) {
        return fail(0, "a second \"", word,
                    "\": gatesim-import reads one model; flatten the design into one");
      }
      seenModel_ = true;
      if (tokens.size() > 1) netlist_.setName(tokens[1]);
      return true;
    }
    if (ended_) return fail(0, "\"", word, "\" follows .end");
    const bool named = word == ".inputs" || word == ".outputs" || word == ".names" ||
                       (word == ".conn" && tokens.size() == 3);
    if (named) netlist_.signals(std::span(tokens).subspan(1), signals_);
    if (word == ".inputs") {
      for (size_t i = 1; i < tokens.size(); ++i) {
        if (!netlist_.addInput(signals_[i - 1], in_.line(i))) {
          return definedTwice(i, signals_[i - 1]);
        }
      }
      return true;
    }
    if (word == ".outputs") {
      for (size_t i = 1; i < tokens.size(); ++i) {
        if (!netlist_.addOutput(signals_[i - 1], in_.line(i))) {
          err_ << netlistPlace(netlist_, fileName_, in_.line(i)) << ": warning: output \""
               << printable(tokens[i]) << "\" is declared again\n";
        }
      }
      return true;
    }
    if (word == ".names") {
      if (tokens.size() < 2) return fail(0, "\"", word, "\" names no output");
      const size_t last = tokens.size() - 1;
      const int32_t output = signals_[last - 1];
      if (!netlist_.addGate(ImportedKind::COVER, output, in_.line(0))) {
        return definedTwice(last, output);
      }
      for (size_t i = 1; i < last; ++i) netlist_.addGateInput(signals_[i - 1]);
      inCover_ = true;
      coverInputs_ = last - 1;
      coverOutput_ = tokens[last];
      outputColumn_ = 0;
      return true;
    }
    if (word == ".conn") {
      if (tokens.size() != 3) return fail(0, "\"", word, "\" takes two signals, from and to");
      if (!netlist_.addGate(ImportedKind::BUFFER, signals_[1], in_.line(0))) {
        return definedTwice(2, signals_[1]);
      }
      netlist_.addGateInput(signals_[0]);
      return true;
    }
    if (word == ".end") {
      ended_ = true;
      return true;
    }
    if (word == ".attr" || word == ".param" || word == ".cname") return true;
    if (word == ".latch") return latch(tokens);
    if (word == ".subckt") return subcircuit(tokens);
    if (word == ".mlatch" || word == ".gate") {
      return fail(0, "\"", word,
                  "\" instantiates a library cell; gatesim-import reads .names covers, "
                  ".latch and Yosys's flip-flop cells only");
    }
    return fail(0, "unsupported directive \"", word, "\"");
  }

  // ".latch INPUT OUTPUT [TYPE CONTROL] [INIT]": TYPE re or fe for a
  // flip-flop, ah or al for a latch; without TYPE, or with the CONTROL NIL,
  // a flip-flop on the common clock. INIT 0 or 1, or 2 or 3 for x.
  bool latch(const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 3 || tokens.size() > 6) {
      return fail(0, "\"", tokens[0], "\" takes INPUT OUTPUT [TYPE CONTROL] [INIT]");
    }
    const bool typed = tokens.size() >= 5;
    uint8_t init = 2;
    if (tokens.size() == 4 || tokens.size() == 6) {
      const std::string_view value = tokens.back();
      if (value != "0" && value != "1" && value != "2" && value != "3") {
        return fail(tokens.size() - 1, "initial value \"", value, "\" of a .latch must be 0, 1, 2 or 3");
      }
      init = value[0] == '1' ? 1 : value[0] == '0' ? 0 : 2;
    }
    ImportedKind kind = ImportedKind::FLIPFLOP;
    uint8_t flags = 0;
    if (typed) {
      const std::string_view type = tokens[3];
      if (type == "fe" || type == "al") flags = storage::CLOCK_LOW;
      if (type == "ah" || type == "al") kind = ImportedKind::LATCH;
      if (type != "re" && type != "fe" && type != "ah" && type != "al") {
        return fail(3, "latch type \"", type,
                    "\" is not one gatesim-import knows (re and fe: flip-flops; ah and al: latches)");
      }
    }
    const int32_t input = netlist_.signal(tokens[1]);
    const int32_t output = netlist_.signal(tokens[2]);
    const int32_t clock =
        typed && tokens[4] != "NIL" ? netlist_.signal(tokens[4]) : netlist_.commonClock();
    if (!netlist_.addGate(kind, output, in_.line(0))) return definedTwice(2, output);
    netlist_.addGateInput(input);
    netlist_.addGateInput(clock);
    netlist_.setStorage(flags, init);
    return true;
  }

  // ".subckt CELL PORT=SIGNAL ...", CELL one of Yosys's flip-flop and latch
  // cells.
  bool subcircuit(const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 2) return fail(0, "\"", tokens[0], "\" names no cell");
    const std::string_view cell = tokens[1];
    StorageCell known;
    if (!cell.starts_with('$')) {
      // A module of the design (write_blif of a design not flattened
      // writes one .model a module and a .subckt an instance).
      return fail(1, "\"", cell,
                  "\" is an instance of a module: gatesim-import reads one flattened module "
                  "(Yosys: synth -flatten, or flatten before write_blif; gatesim-import reads the "
                  "Verilog itself too)");
    }
    if (!storageCell(cell, known)) {
      return fail(1, "cell \"", cell,
                  "\" is not one of Yosys's flip-flop and latch cells that gatesim-import "
                  "knows ($_DFF_P_, $_DFF_N_, $_DFF_[PN][PN][01]_, $_DFFSR_[PN][PN][PN]_, "
                  "$_DLATCH_[PN]_, $_DLATCH_[PN][PN][01]_); the script of gatesim-import "
                  "--print-yosys-script maps every flip-flop and latch to those (dfflegalize) "
                  "and the logic to .names covers (abc -g)");
    }
    std::array<std::string_view, 5> actual{};
    std::array<size_t, 5> where{};
    for (size_t i = 2; i < tokens.size(); ++i) {
      const size_t equals = tokens[i].find('=');
      const std::string_view formal = tokens[i].substr(0, equals);
      const size_t port = known.ports.find(formal.size() == 1 ? formal[0] : '?');
      if (equals == std::string_view::npos || equals + 1 == tokens[i].size() ||
          port == std::string_view::npos) {
        return fail(i, "connection \"", tokens[i],
                    std::string("\" must be PORT=SIGNAL with a port of ")
                        .append(cell)
                        .append(": ")
                        .append(portList(known.ports)));
      }
      if (!actual[port].empty()) return fail(i, "port \"", formal, "\" is connected twice");
      actual[port] = tokens[i].substr(equals + 1);
      where[port] = i;
    }
    for (size_t port = 0; port < known.ports.size(); ++port) {
      if (actual[port].empty()) {
        return fail(1, "cell \"", cell,
                    std::string("\" leaves its port ").append(1, known.ports[port])
                        .append(" unconnected"));
      }
    }
    // The ports of known.ports, in the order D, C or E, S, R.
    const size_t q = known.ports.find('Q');
    const int32_t output = netlist_.signal(actual[q]);
    if (!netlist_.addGate(known.kind, output, in_.line(0))) return definedTwice(where[q], output);
    for (const char port : std::string_view("DCESR")) {
      const size_t p = known.ports.find(port);
      if (p != std::string_view::npos) netlist_.addGateInput(netlist_.signal(actual[p]));
    }
    netlist_.setStorage(known.flags, 2);
    return true;
  }

  struct StorageCell {
    ImportedKind kind = ImportedKind::FLIPFLOP;
    uint8_t flags = 0;
    std::string_view ports;  // each port a letter, Q among them
  };

  // Reads the name of one of Yosys's flip-flop or latch cells into `cell`;
  // false for any other name.
  static bool storageCell(std::string_view name, StorageCell& cell) {
    auto polarity = [](char c) { return c == 'P' || c == 'N'; };
    std::string_view code;
    if (name.starts_with("$_DFF_")) {
      code = name.substr(6);
    } else if (name.starts_with("$_DFFSR_")) {
      code = name.substr(8);
    } else if (name.starts_with("$_DLATCH_")) {
      code = name.substr(9);
      cell.kind = ImportedKind::LATCH;
    } else {
      return false;
    }
    if (code.empty() || code.back() != '_') return false;
    code.remove_suffix(1);
    if (code.size() != 1 && code.size() != 3) return false;
    if (!polarity(code[0])) return false;
    if (code[0] == 'N') cell.flags |= storage::CLOCK_LOW;
    const char clock = cell.kind == ImportedKind::LATCH ? 'E' : 'C';
    if (code.size() == 1) {
      cell.ports = clock == 'E' ? "EDQ" : "CDQ";
      return !name.starts_with("$_DFFSR_");
    }
    if (!polarity(code[1])) return false;
    if (name.starts_with("$_DFFSR_")) {
      if (!polarity(code[2])) return false;
      cell.flags |= storage::HAS_SET | storage::HAS_RESET;
      if (code[1] == 'N') cell.flags |= storage::SET_LOW;
      if (code[2] == 'N') cell.flags |= storage::RESET_LOW;
      cell.ports = "CSRDQ";
      return true;
    }
    // One asynchronous input R, which resets to 0 or sets to 1.
    if (code[2] != '0' && code[2] != '1') return false;
    const bool low = code[1] == 'N';
    cell.flags |= code[2] == '0' ? (storage::HAS_RESET | (low ? storage::RESET_LOW : 0))
                                 : (storage::HAS_SET | (low ? storage::SET_LOW : 0));
    cell.ports = clock == 'E' ? "ERDQ" : "CRDQ";
    return true;
  }

  // "C, D and Q" for "CDQ".
  static std::string portList(std::string_view ports) {
    std::string list;
    for (size_t i = 0; i < ports.size(); ++i) {
      if (i > 0) list.append(i + 1 == ports.size() ? " and " : ", ");
      list += ports[i];
    }
    return list;
  }

  // A line of the current cover: "PLANE OUT", or "OUT" alone for a cover
  // without inputs.
  bool cube(const std::vector<std::string_view>& tokens) {
    const size_t expected = coverInputs_ == 0 ? 1 : 2;
    if (tokens.size() != expected) {
      return fail(0, "cube \"", tokens[0],
                  std::string("\" of \"")
                      .append(printableText(coverOutput_))
                      .append(coverInputs_ == 0 ? "\" must be its output value alone"
                                                : "\" must be an input plane and an output value"));
    }
    const std::string_view plane = coverInputs_ == 0 ? std::string_view() : tokens[0];
    if (plane.size() != coverInputs_ || plane.find_first_not_of("01-") != std::string_view::npos) {
      return fail(0, "input plane \"", plane,
                  std::string("\" must hold ")
                      .append(std::to_string(coverInputs_))
                      .append(" of 0, 1 and -, one for each input of \"")
                      .append(printableText(coverOutput_))
                      .append("\""));
    }
    const size_t last = tokens.size() - 1;
    const std::string_view value = tokens[last];
    if (value != "0" && value != "1") {
      return fail(last, "output value \"", value, "\" must be 0 or 1");
    }
    if (outputColumn_ == 0) {
      outputColumn_ = value[0];
      if (value[0] == '0') netlist_.setOffSet();
    } else if (outputColumn_ != value[0]) {
      return fail(last, "output value \"", value,
                  std::string("\": the cover of \"")
                      .append(printableText(coverOutput_))
                      .append("\" lists where it is ")
                      .append(1, outputColumn_)
                      .append(" before; a cover lists one of the two"));
    }
    netlist_.addCube(plane);
    return true;
  }

  static std::string printableText(std::string_view text) {
    std::string result;
    appendPrintable(result, text);
    return result;
  }

  bool definedTwice(size_t token, int32_t signal) {
    const auto outputs = netlist_.outputs();
    if (netlist_.driver(signal) == ImportedNetlist::PRIMARY_INPUT &&
        std::any_of(outputs.begin(), outputs.end(),
                    [&](const ImportedPort& port) { return port.signal == signal; })) {
      return fail(token, "signal \"", netlist_.signalName(signal),
                  std::string("\" is an input (line ")
                      .append(std::to_string(netlist_.definitionLine(signal)))
                      .append(") and an output that the netlist drives too, as of an inout port; a wire of "
                              "gatesim takes one driver"));
    }
    return fail(token, "signal \"", netlist_.signalName(signal),
                std::string("\" is defined twice (first on line ")
                    .append(std::to_string(netlist_.definitionLine(signal)))
                    .append(")"));
  }

  // "FILE:LINE: error: <before><token><after>" with the line of token
  // `index` of the current line and the token made printable.
  bool fail(size_t index, std::string_view before, std::string_view token,
            std::string_view after) {
    err_ << netlistPlace(netlist_, fileName_, in_.line(index)) << ": error: " << before
         << printable(token)
         << after << "\n";
    return false;
  }

  BlifLexer in_;
  size_t textSize_;
  std::string_view fileName_;
  ImportedNetlist& netlist_;
  std::ostream& err_;
  bool seenModel_ = false;
  bool ended_ = false;
  bool inCover_ = false;     // the lines that follow are cubes of the last .names
  size_t coverInputs_ = 0;
  std::string_view coverOutput_;
  char outputColumn_ = 0;    // '0' or '1' once a cube is read
  std::vector<int32_t> signals_;  // the signals of a directive's names
};

}  // namespace

bool parseBlif(std::string_view text, std::string_view fileName, ImportedNetlist& netlist,
               std::ostream& err) {
  return BlifParser(text, fileName, netlist, err).parse();
}

bool readBlifFile(const std::string& fileName, ImportedNetlist& netlist, std::ostream& err) {
  std::string text;
  if (!readTextFile(fileName, text, err)) return false;
  return parseBlif(text, fileName, netlist, err);
}
