// Reads the circuit description: CIRCUIT, INPUT and OUTPUT statements and
// gate statements, as white-space separated tokens.

#include "reading/circuit_reader.h"

#include <ostream>
#include <string>

#include "netlist/text.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

class CircuitParser {
 public:
  CircuitParser(Netlist& netlist, std::string_view text, std::string_view fileName,
                std::ostream& err, std::vector<CircuitStatement>* statements)
      : netlist_(netlist),
        in_(withoutByteOrderMark(text)),
        fileName_(fileName),
        err_(err),
        statements_(statements) {}

  bool parse() {
    std::string_view keyword;
    for (;;) {
      // Most lines are gates of plain numbers: those are read in one go.
      GateType type = AND;
      int inputCount = 0;
      int32_t items[4];
      const auto countOf = [&](uint64_t word, int length) {
        inputCount = gateKeyword(word, length, type);
        return inputCount == 0 ? 0 : inputCount + 2;
      };
      if (in_.keywordAndNumbers(countOf, items, kLimits, keyword_, keywordLine_)) {
        addGate(type, inputCount, items);
        continue;
      }
      in_.token(keyword);
      // A keyword that ends exactly at the end of the file is not handled.
      if (in_.reachedEnd()) return true;
      if (!statement(keyword)) return false;
    }
  }

 private:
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
      if (!in_.plainNumbers(items, kLimits, inputCount + 2)) {
        if (!delay(items[0])) return false;
        for (int i = 1; i <= inputCount + 1; ++i) {
          if (!wireNumber(items[i])) return false;
        }
      }
      addGate(type, inputCount, items);
    } else {
      err_ << "Unrecognized keyword \"" << printable(keyword) << ".\"  Continuing ...\n";
      note(CircuitStatement::Kind::Unknown, keyword);
    }
    return true;
  }

  // The gate of keyword_ with `items`: its delay, then its input wires and
  // its output wire.
  void addGate(GateType type, int inputCount, const int32_t* items) {
    if (statements_ != nullptr) note(CircuitStatement::Kind::Gate, keyword_, -1, netlist_.gates().size());
    netlist_.addGateWithWires(
        {type, items[0], items[1], inputCount == 2 ? items[2] : -1, items[inputCount + 1]});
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

  // The greatest values of a gate line's delay and wire numbers.
  static constexpr int32_t kLimits[4] = {INT32_MAX, MAX_WIRE_NUMBER, MAX_WIRE_NUMBER,
                                         MAX_WIRE_NUMBER};

  Netlist& netlist_;
  Scanner in_;
  std::string_view fileName_;
  std::ostream& err_;
  std::string_view keyword_;
  int64_t keywordLine_ = 1;
  std::vector<CircuitStatement>* statements_;
};

}  // namespace

bool parseCircuit(std::string_view text, std::string_view fileName, Netlist& netlist,
                  std::ostream& err, std::vector<CircuitStatement>* statements) {
  // A gate line takes a dozen bytes or more, a wire number two: room for
  // that many gates and numbers is only address space until it is used.
  netlist.reserveGates(text.size() / 12);
  netlist.reserveWires(text.size() / 8);
  const bool ok = CircuitParser(netlist, text, fileName, err, statements).parse();
  netlist.finish();
  return ok;
}

bool readCircuitFile(const std::string& fileName, Netlist& netlist, std::ostream& err) {
  std::string text;
  if (!readTextFile(fileName, text, err)) return false;
  return parseCircuit(text, fileName, netlist, err);
}
