// Reads the stimulus file: two header tokens, then records
// "INPUT <name> <time> <value>", each queued as an event.

#include "reading/stimulus_reader.h"

#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "netlist/text.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

LogicValue valueOfCharacter(char c) {
  if (c == '0') return LOW;
  if (c == '1') return HIGH;
  return UNDEFINED;
}

// The inputs by name, for the lookup of every record: one flat table of
// slots, found by the name's hash and probed one after another, with the
// names' bytes side by side in one buffer, so that a lookup touches a slot
// or two and one name, all close together, instead of a chain of nodes.
class InputNames {
 public:
  explicit InputNames(const NameMap& inputs) {
    size_t capacity = 16;
    while (capacity < 2 * inputs.size()) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    for (const auto& [name, number] : inputs) {
      const uint64_t hash = hashOf(name);
      size_t i = hash & mask_;
      while (slots_[i].number >= 0) i = (i + 1) & mask_;
      slots_[i] = {static_cast<uint32_t>(hash >> 32), number, bytes_.size(), name.size()};
      bytes_ += name;
    }
  }

  // The wire number of the input `name`; -1 when there is none.
  int32_t find(std::string_view name) const {
    const uint64_t hash = hashOf(name);
    const auto check = static_cast<uint32_t>(hash >> 32);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.number < 0) return -1;
      if (slot.check == check && slot.length == name.size() &&
          std::memcmp(bytes_.data() + slot.offset, name.data(), name.size()) == 0) {
        return slot.number;
      }
    }
  }

 private:
  struct Slot {
    uint32_t check = 0;   // the top half of the name's hash
    int32_t number = -1;  // the wire; -1 for an empty slot
    size_t offset = 0;    // where the name starts in bytes_
    size_t length = 0;
  };
  // FNV-1a, its halves mixed so that the low bits serve as the index.
  static uint64_t hashOf(std::string_view name) {
    uint64_t hash = 14695981039346656037u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return hash ^ (hash >> 29);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::string bytes_;
};

}  // namespace

bool parseStimulus(std::string_view text, std::string_view fileName, const Netlist& netlist,
                   Stimulus& stimulus, std::ostream& err, std::vector<StimulusItem>* items) {
  const InputNames inputs(netlist.inputs());
  Scanner in(withoutByteOrderMark(text));
  std::string_view keyword;
  for (int header = 0; header < 2; ++header) {
    if (in.token(keyword) && items != nullptr) {
      items->push_back({StimulusItem::Kind::Header, in.line(), keyword});
    }
  }
  in.token(keyword);
  // A keyword that ends exactly at the end of the file is not examined.
  while (!in.reachedEnd()) {
    if (keyword != "INPUT") {
      err << "Error:  keyword \"" << printable(keyword) << "\" not recognized.\n";
      if (items != nullptr) items->push_back({StimulusItem::Kind::Unknown, in.line(), keyword});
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
    const int32_t input = inputs.find(inputName);
    if (items != nullptr) {
      items->push_back({StimulusItem::Kind::Record, recordLine, inputName, time, valueCharacter, input});
    }
    if (input < 0) {
      err << "Error:  \"" << printable(keyword) << ' ' << printable(inputName) << "\" not recognized.\n";
    } else if (time < 0) {
      err << "Warning:  " << fileName << ':' << recordLine << ": time " << time
          << " of input \"" << printable(inputName) << "\" is negative; the record is skipped.\n";
    } else {
      stimulus.push_back({time, valueOfCharacter(valueCharacter), input});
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
