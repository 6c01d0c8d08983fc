// Reads the circuit description: CIRCUIT, INPUT and OUTPUT statements and
// gate statements, as white-space separated tokens.

#include "reading/circuit_reader.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "netlist/parallel.h"
#include "netlist/text.h"
#include "reading/gate_lines_ahead.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

class CircuitParser {
 public:
  CircuitParser(Netlist& netlist, std::string_view text, std::string_view fileName,
                std::ostream& err, std::vector<CircuitStatement>* statements,
                GateLinesAhead* ahead)
      : netlist_(netlist),
        in_(withoutByteOrderMark(text)),
        fileName_(fileName),
        err_(err),
        statements_(statements),
        ahead_(ahead) {}

  bool parse() {
    std::string_view keyword;
    Gate gate;
    for (;;) {
      if (ahead_ != nullptr && in_.position() >= ahead_->dueFrom()) takeAhead();
      // Most lines are gates of plain numbers: those are read in one go.
      if (readPlainGate(in_, gate, keyword_, keywordLine_)) {
        addGate(gate);
        continue;
      }
      in_.token(keyword);
      // A keyword that ends exactly at the end of the file is not handled.
      if (in_.reachedEnd()) return true;
      if (!statement(keyword)) return false;
    }
  }

 private:
  // Takes the gates read ahead of the pieces that are due, as though read
  // here, and goes on after them.
  void takeAhead() {
    do {
      const GateLinesAhead::Piece* piece = ahead_->take(in_.position());
      if (piece == nullptr) continue;
      const int64_t line = in_.positionLine() + in_.linesUpTo(piece->start) + piece->lines;
      for (size_t i = 0; i < piece->count; ++i) netlist_.addGateWithWires(piece->gates[i]);
      in_.moveTo(piece->end, line);
      ahead_->release(piece);
    } while (in_.position() >= ahead_->dueFrom());
  }

  bool statement(std::string_view keyword) {
    keyword_ = keyword;
    keywordLine_ = in_.line();
    if (keyword == "CIRCUIT") {
      std::string_view circuitName;
      if (!name(circuitName)) return false;
      netlist_.setName(circuitName);
      note(CircuitStatement::Kind::Circuit, circuitName);
    } else if (keyword == "INPUT" || keyword == "OUTPUT") {
      std::string_view wireName;
      int32_t number = 0;
      if (!name(wireName) || !wireNumber(number)) return false;
      netlist_.ensureWire(number, wireName);
      if (keyword == "INPUT") {
        netlist_.setInput(wireName, number);
      } else {
        netlist_.setOutput(wireName, number);
      }
      note(keyword == "INPUT" ? CircuitStatement::Kind::Input : CircuitStatement::Kind::Output,
           wireName, number);
    } else if (GateType type = AND; const int inputCount = gateKeyword(keyword, type)) {
      // Plain numbers are read in one go; anything else takes the long way,
      // which gives the messages.
      int32_t items[4] = {0, 0, 0, 0};
      if (!in_.plainNumbers(items, kGateLineLimits, inputCount + 2)) {
        if (!delay(items[0])) return false;
        for (int i = 1; i <= inputCount + 1; ++i) {
          if (!wireNumber(items[i])) return false;
        }
      }
      addGate({type, items[0], items[1], inputCount == 2 ? items[2] : -1, items[inputCount + 1]});
    } else {
      err_ << "Unrecognized keyword \"" << printable(keyword) << ".\"  Continuing ...\n";
      note(CircuitStatement::Kind::Unknown, keyword);
    }
    return true;
  }

  // The gate of the statement of keyword_.
  void addGate(const Gate& gate) {
    if (statements_ != nullptr) note(CircuitStatement::Kind::Gate, keyword_, -1, netlist_.gates().size());
    netlist_.addGateWithWires(gate);
  }

  void note(CircuitStatement::Kind kind, std::string_view text, int32_t wire = -1, size_t gate = 0) {
    if (statements_ != nullptr) statements_->push_back({kind, keywordLine_, text, wire, gate});
  }

  bool name(std::string_view& result) {
    if (in_.token(result)) return true;
    return cutShort();
  }

  bool delay(int32_t& result) {
    std::string_view text;
    if (!in_.token(text)) return cutShort();
    const int64_t value = leadingInteger(text);
    if (!fitsInt32(value)) return fail("delay", text, "does not fit in 32 bits");
    if (value < 0) return fail("delay", text, "is negative");
    result = static_cast<int32_t>(value);
    return true;
  }

  bool wireNumber(int32_t& result) {
    switch (in_.integer(result)) {
      case Scanner::Number::Missing: return cutShort();
      case Scanner::Number::NotInteger:
        return fail("wire number", in_.lastItem(), "is not an integer");
      case Scanner::Number::OutOfRange:
        return fail("wire number", in_.lastItem(), "does not fit in 32 bits");
      case Scanner::Number::Ok: break;
    }
    if (result < 0) return fail("wire number", in_.lastItem(), "is negative");
    if (result > MAX_WIRE_NUMBER) {
      return fail("wire number", in_.lastItem(),
                  "is above " + std::to_string(MAX_WIRE_NUMBER));
    }
    return true;
  }

  bool cutShort() {
    err_ << "Error:  " << fileName_ << ':' << keywordLine_ << ": statement \"" << printable(keyword_)
         << "\" is cut short by the end of the file.\n";
    return false;
  }

  bool fail(std::string_view what, std::string_view token, std::string_view problem) {
    err_ << "Error:  " << fileName_ << ':' << in_.line() << ": " << what << " \"" << printable(token)
         << "\" " << problem << ".\n";
    return false;
  }

  Netlist& netlist_;
  Scanner in_;
  std::string_view fileName_;
  std::ostream& err_;
  std::string_view keyword_;
  int64_t keywordLine_ = 1;
  std::vector<CircuitStatement>* statements_;
  GateLinesAhead* ahead_;
};

// The threads that reading may use.
int32_t threadsFor(const CircuitReadAhead& settings) {
  return settings.threads > 0 ? settings.threads
                              : std::min(usableProcessors(), CircuitReadAhead::kDefaultThreads);
}

}  // namespace

bool parseCircuit(std::string_view text, std::string_view fileName, Netlist& netlist,
                  std::ostream& err, std::vector<CircuitStatement>* statements,
                  const CircuitReadAhead& readAhead) {
  // A gate line takes a dozen bytes or more, a wire number two: room for
  // that many gates and numbers is only address space until it is used.
  netlist.reserveGates(text.size() / 12);
  netlist.reserveWires(text.size() / 8);
  const int32_t threads = threadsFor(readAhead);
  // The statements' lines are kept by the reader alone.
  const bool big = readAhead.pieceBytes != 0 || text.size() >= CircuitReadAhead::kLeastBytes;
  const int32_t workers = statements == nullptr && big ? threads - 1 : 0;
  std::optional<GateLinesAhead> ahead;
  if (workers > 0) {
    ahead.emplace(withoutByteOrderMark(text), workers,
                  readAhead.pieceBytes != 0 ? readAhead.pieceBytes : CircuitReadAhead::kPieceBytes);
  }
  const bool ok = CircuitParser(netlist, text, fileName, err, statements,
                                ahead && ahead->workers() > 0 ? &*ahead : nullptr)
                      .parse();
  ahead.reset();
  netlist.finish(threads);
  return ok;
}

bool readCircuitFile(const std::string& fileName, Netlist& netlist, std::ostream& err) {
  std::string text;
  if (!readTextFile(fileName, text, err)) return false;
  return parseCircuit(text, fileName, netlist, err);
}
