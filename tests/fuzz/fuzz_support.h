#ifndef GATESIM_TESTS_FUZZ_FUZZ_SUPPORT_H
#define GATESIM_TESTS_FUZZ_FUZZ_SUPPORT_H

// What the harnesses share: a check that turns a broken invariant into a
// crash the fuzzer keeps, an output stream that holds only the start of a
// long report, and the invariants of a finished netlist.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"

// Writes "fuzz check failed: <what>" to standard error and aborts when
// `condition` is false, so that libFuzzer saves the input as a crash.
#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "fuzz check failed: %s (%s, %s:%d)\n", what, #condition, \
                   __FILE__, __LINE__);                                          \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

// A stream buffer that keeps the first `limit` bytes written to it and only
// counts the rest, so that a run that prints gigabytes costs no memory.
// Every byte still passes through the formatting code that wrote it.
class CappedBuffer : public std::streambuf {
 public:
  explicit CappedBuffer(size_t limit) : kept_(limit) {
    setp(kept_.data(), kept_.data() + kept_.size());
  }

  // The bytes kept: the first min(total(), limit) written.
  std::string_view kept() const {
    return full_ ? std::string_view(kept_.data(), kept_.size())
                 : std::string_view(pbase(), static_cast<size_t>(pptr() - pbase()));
  }
  // Every byte written, kept or not.
  uint64_t total() const {
    return full_ ? kept_.size() + dropped_ + static_cast<uint64_t>(pptr() - pbase())
                 : static_cast<uint64_t>(pptr() - pbase());
  }

 protected:
  // The put area is full: from now on, write into a scratch area that is
  // counted and overwritten.
  int_type overflow(int_type c) override {
    if (full_) {
      dropped_ += static_cast<uint64_t>(pptr() - pbase());
    } else {
      full_ = true;
    }
    setp(scratch_, scratch_ + sizeof scratch_);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

 private:
  std::vector<char> kept_;
  bool full_ = false;
  uint64_t dropped_ = 0;  // bytes written to the scratch area before its last reset
  char scratch_[1 << 16];
};

// An output stream over a CappedBuffer.
class CappedStream : public std::ostream {
 public:
  explicit CappedStream(size_t limit = size_t{1} << 20) : std::ostream(nullptr), buffer_(limit) {
    rdbuf(&buffer_);
  }
  std::string_view kept() const { return buffer_.kept(); }
  uint64_t total() const { return buffer_.total(); }

 private:
  CappedBuffer buffer_;
};

// Aborts unless `netlist`, after finish(), keeps the invariants that its
// header promises: the last slot is used, every wire a gate or a name map
// refers to exists and has a name exactly when it is a named wire, and every
// wire's fan-out lists the gates it feeds, each once, in gate order, with no
// entry for any other wire. The work goes with the gates and names, not
// with the wire numbers, so that a circuit with wire 16777215 costs no more
// than it costs the reader.
inline void checkNetlist(const Netlist& netlist) {
  const size_t slots = netlist.slotCount();
  FUZZ_CHECK(slots <= static_cast<size_t>(MAX_WIRE_NUMBER) + 1, "slot count within the limit");
  if (slots == 0) {
    FUZZ_CHECK(netlist.gates().empty() && netlist.inputs().empty() && netlist.outputs().empty(),
               "no wires, nothing that refers to one");
    return;
  }
  FUZZ_CHECK(netlist.hasWire(static_cast<int32_t>(slots - 1)), "last slot used");
  auto checkWire = [&](int32_t wire) {
    FUZZ_CHECK(netlist.hasWire(wire), "a wire referred to exists");
    FUZZ_CHECK(netlist.isInternal(wire) == netlist.wireName(wire).empty(),
               "a wire has a name exactly when it is named");
  };
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      FUZZ_CHECK(!name.empty(), "a mapped name is not empty");
      checkWire(wire);
    }
  }
  // The fan-out each wire should have, rebuilt from the gates in order.
  // By wire index, as the fan-out runs are.
  const size_t indices = netlist.indexCount();
  FUZZ_CHECK(indices <= slots, "no more indices than slots");
  auto index = [&](int32_t wire) { return netlist.indexOf(wire); };
  std::vector<uint32_t> seen(indices, 0);
  size_t entries = 0;
  int32_t maxDelay = 0;
  bool zeroDelay = false;
  for (const Gate& gate : netlist.gates()) {
    FUZZ_CHECK(gate.type >= AND && gate.type <= NOT, "gate type in range");
    FUZZ_CHECK(gate.delay >= 0, "gate delay not negative");
    FUZZ_CHECK((gate.type == NOT) == (gate.in2 == -1), "in2 is -1 exactly for NOT");
    checkWire(gate.in1);
    checkWire(gate.out);
    if (gate.in2 != -1) checkWire(gate.in2);
    maxDelay = std::max(maxDelay, gate.delay);
    zeroDelay |= gate.delay == 0;
    const bool twoWires = gate.in2 >= 0 && gate.in2 != gate.in1;
    auto expect = [&](int32_t fed, int32_t other) {
      const auto run = netlist.fanout(index(fed));
      const uint32_t k = seen[static_cast<size_t>(index(fed))]++;
      FUZZ_CHECK(k < run.size(), "fan-out holds every gate the wire feeds");
      const FanoutEntry& entry = run[k];
      FUZZ_CHECK(entry.out == index(gate.out) && entry.other == index(other) &&
                     entry.delay == gate.delay &&
                     entry.type == gate.type,
                 "fan-out entry matches its gate, in gate order");
      ++entries;
    };
    expect(gate.in1, twoWires ? gate.in2 : gate.in1);
    if (twoWires) expect(gate.in2, gate.in1);
  }
  // Every run has the length counted for it; then the runs of the wires no
  // gate reads are empty, as the lengths add up to all entries.
  FUZZ_CHECK(netlist.fanoutCount() == entries && netlist.fanoutStarts()[0] == 0 &&
                 netlist.fanoutStarts()[indices] == entries,
             "fan-out holds no entry more");
  for (const Gate& gate : netlist.gates()) {
    for (const int32_t fed : {gate.in1, gate.in2}) {
      if (fed < 0) continue;
      FUZZ_CHECK(seen[static_cast<size_t>(index(fed))] == netlist.fanout(index(fed)).size(),
                 "fan-out holds no gate more");
    }
  }
  FUZZ_CHECK(netlist.maxDelay() == maxDelay, "maxDelay is the greatest delay");
  FUZZ_CHECK(netlist.hasZeroDelay() == zeroDelay, "hasZeroDelay tells a zero delay");
}

// The last line of `text`, without its line feed.
inline std::string_view lastLine(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const size_t start = text.rfind('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

// The number of lines of `messages` that start with `prefix` and end with
// `suffix`.
inline int64_t countLines(std::string_view messages, std::string_view prefix,
                          std::string_view suffix = {}) {
  int64_t count = 0;
  while (!messages.empty()) {
    const size_t end = messages.find('\n');
    const std::string_view line = messages.substr(0, end);
    messages.remove_prefix(end == std::string_view::npos ? messages.size() : end + 1);
    if (line.starts_with(prefix) && line.ends_with(suffix)) ++count;
  }
  return count;
}

// Aborts unless every line of `messages` but the last starts with one of
// `prefixes`, and the last (when `lastPrefix` is not empty) with
// `lastPrefix`; when `lastPrefix` is empty the last line needs one of
// `prefixes` too. Also aborts when a control byte other than the line feed
// got through: text from the files is escaped in every message, so each
// message is one line.
inline void checkMessages(std::string_view messages, std::initializer_list<std::string_view> prefixes,
                          std::string_view lastPrefix = {}) {
  FUZZ_CHECK(messages.empty() || messages.back() == '\n', "messages end with a line feed");
  if (!lastPrefix.empty()) FUZZ_CHECK(!messages.empty(), "a failure leaves a message");
  for (const char c : messages) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(c == '\n' || (byte >= 0x20 && byte != 0x7f), "control bytes in messages are escaped");
  }
  while (!messages.empty()) {
    const size_t end = messages.find('\n');
    const std::string_view line = messages.substr(0, end);
    messages.remove_prefix(end + 1);
    if (messages.empty() && !lastPrefix.empty()) {
      FUZZ_CHECK(line.starts_with(lastPrefix), "a failure ends on its error message");
      break;
    }
    bool known = false;
    for (const std::string_view prefix : prefixes) known = known || line.starts_with(prefix);
    FUZZ_CHECK(known, "every message is one of the known ones");
  }
}

#endif  // GATESIM_TESTS_FUZZ_FUZZ_SUPPORT_H
