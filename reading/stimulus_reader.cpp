// Reads the stimulus file: two header tokens, then records
// "INPUT <name> <time> <value>", each queued as an event.

#include "reading/stimulus_reader.h"

#include <ostream>
#include <string>
#include <unordered_map>

#include "netlist/text.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

LogicValue valueOfCharacter(char c) {
  if (c == '0') return LOW;
  if (c == '1') return HIGH;
  return UNDEFINED;
}

}  // namespace

bool parseStimulus(std::string_view text, std::string_view fileName, const Netlist& netlist,
                   Stimulus& stimulus, std::ostream& err) {
  // The inputs by name, for a lookup per record that costs one hash; the
  // views point into the netlist's own names.
  std::unordered_map<std::string_view, int32_t> inputs;
  inputs.reserve(netlist.inputs().size());
  for (const auto& [name, number] : netlist.inputs()) inputs.emplace(name, number);
  Scanner in(withoutByteOrderMark(text));
  std::string_view keyword;
  in.token(keyword);
  in.token(keyword);
  in.token(keyword);
  // A keyword that ends exactly at the end of the file is not examined.
  while (!in.reachedEnd()) {
    if (keyword != "INPUT") {
      err << "Error:  keyword \"" << printable(keyword) << "\" not recognized.\n";
      in.token(keyword);
      continue;
    }
    const int64_t recordLine = in.line();
    std::string_view inputName;
    int32_t time = 0;
    char valueCharacter = 0;
    // A record that the end of the file cuts short is not queued; the
    // warning names the items read so far.
    auto incomplete = [&](std::string_view nameText, std::string_view timeText) {
      err << "Warning:  " << fileName << ':' << recordLine << ": the last record \"INPUT";
      if (!nameText.empty()) err << ' ' << printable(nameText);
      if (!timeText.empty()) err << ' ' << printable(timeText);
      err << "\" is incomplete and is not queued.\n";
      return true;
    };
    if (!in.token(inputName)) return incomplete({}, {});
    switch (in.integer(time)) {
      case Scanner::Number::Ok: break;
      case Scanner::Number::Missing: return incomplete(inputName, {});
      case Scanner::Number::NotInteger:
        err << "Error:  " << fileName << ':' << in.line() << ": time \"" << printable(in.lastItem())
            << "\" is not an integer.\n";
        return false;
      case Scanner::Number::OutOfRange:
        err << "Error:  " << fileName << ':' << in.line() << ": time \"" << printable(in.lastItem())
            << "\" does not fit in 32 bits.\n";
        return false;
    }
    const std::string_view timeText = in.lastItem();
    if (!in.character(valueCharacter)) return incomplete(inputName, timeText);
    const auto input = inputs.find(inputName);
    if (input == inputs.end()) {
      err << "Error:  \"" << printable(keyword) << ' ' << printable(inputName) << "\" not recognized.\n";
    } else if (time < 0) {
      err << "Warning:  " << fileName << ':' << recordLine << ": time " << time
          << " of input \"" << printable(inputName) << "\" is negative; the record is skipped.\n";
    } else {
      stimulus.push_back({time, valueOfCharacter(valueCharacter), input->second});
    }
    in.token(keyword);
  }
  return true;
}

bool readStimulusFile(const std::string& fileName, const Netlist& netlist, Stimulus& stimulus,
                      std::ostream& err) {
  std::string text;
  if (!readTextFile(fileName, text, err)) return false;
  return parseStimulus(text, fileName, netlist, stimulus, err);
}
