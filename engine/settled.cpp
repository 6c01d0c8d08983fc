// Settled evaluation (see settled.h): the values with time as bits, gate
// after gate in topological order, and the bounds on the events that prove
// them the event loop's.

#include "engine/settled.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/work_bound.h"

namespace {

constexpr int32_t kTimes = 64;  // a bit, or a count, for each time unit 0 to 63
constexpr int64_t kNever = INT64_MAX;

// Events of one wire in one time unit are counted up to this many; a wire
// that might have more makes evaluate() say no. Below 128, two counts add
// up in a byte with no carry into the next, eight bytes in one addition.
constexpr uint8_t kMostCounted = 127;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// The bits of time units 0 to `endTime`.
uint64_t timesTo(int32_t endTime) {
  return endTime >= kTimes - 1 ? ~uint64_t{0} : (uint64_t{2} << endTime) - 1;
}

// `bits` moved `delay` time units later; nothing comes in below.
uint64_t later(uint64_t bits, int32_t delay) { return delay >= kTimes ? 0 : bits << delay; }

// A byte of 0xff for each bit of `bits`, eight bits at a time.
constexpr std::array<uint64_t, 256> kByteMasks = [] {
  std::array<uint64_t, 256> masks{};
  for (uint32_t bits = 0; bits < 256; ++bits) {
    for (uint32_t k = 0; k < 8; ++k) {
      if ((bits >> k) & 1) masks[bits] |= uint64_t{0xff} << (8 * k);
    }
  }
  return masks;
}();

int32_t highestBit(uint64_t bits) { return bits == 0 ? -1 : 63 - std::countl_zero(bits); }

// The output planes of a gate for its inputs' planes.
struct Levels {
  uint64_t one;
  uint64_t zero;
};

Levels gateLevels(GateType type, uint64_t a1, uint64_t a0, uint64_t b1, uint64_t b0) {
  switch (type) {
    case AND: return {a1 & b1, a0 | b0};
    case OR: return {a1 | b1, a0 & b0};
    case XOR: return {(a1 & b0) | (a0 & b1), (a1 & b1) | (a0 & b0)};
    case NAND: return {a0 | b0, a1 & b1};
    case NOR: return {a0 & b0, a1 | b1};
    case XNOR: return {(a1 & b1) | (a0 & b0), (a1 & b0) | (a0 & b1)};
    default: return {a0, a1};  // NOT
  }
}

// The time units in which an input with values (one, zero) and possible
// events `active` holds through the unit a value that decides the output of
// a gate of `type`: no event of the other input can change the output then.
// (0 decides AND and NAND, 1 decides OR and NOR, and UNDEFINED decides XOR
// and XNOR.)
uint64_t deciding(GateType type, uint64_t one, uint64_t zero, uint64_t active) {
  switch (type) {
    case AND:
    case NAND: return zero & ~active;
    case OR:
    case NOR: return one & ~active;
    default: return ~(one | zero) & ~active;
  }
}

// Sums of counts over time units, kept in 32 bits and carried into 64 bits
// before they could overflow.
class TimeSums {
 public:
  // Adds counts[t] * weight to the sum of each time unit t.
  void add(const uint8_t* counts, uint64_t weight) {
    const uint64_t most = uint64_t{kMostCounted} * weight;
    if (most > kRoom) {
      for (int32_t t = 0; t < kTimes; ++t) wide_[t] += counts[t] * weight;
      return;
    }
    if (added_ + most > kRoom) carry();
    added_ += most;
    const auto w = static_cast<uint32_t>(weight);
    for (int32_t t = 0; t < kTimes; ++t) narrow_[t] += counts[t] * w;
  }
  void addAt(int32_t time, uint64_t count) { wide_[time] += count; }
  uint64_t at(int32_t time) {
    carry();
    return wide_[time];
  }

 private:
  static constexpr uint64_t kRoom = uint64_t{1} << 31;
  void carry() {
    for (int32_t t = 0; t < kTimes; ++t) {
      wide_[t] += narrow_[t];
      narrow_[t] = 0;
    }
    added_ = 0;
  }
  std::array<uint32_t, kTimes> narrow_{};
  std::array<uint64_t, kTimes> wide_{};
  uint64_t added_ = 0;
};

}  // namespace

std::string_view SettledRun::refusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::NONE: return "none";
    case Refusal::END_TIME: return "end time";
    case Refusal::SOURCES: return "sources";
    case Refusal::CYCLE: return "cycle";
    case Refusal::EVENTS: return "events";
    case Refusal::END: return "end";
  }
  return "?";
}

bool SettledRun::evaluate(const Netlist& netlist, const Stimulus& stimulus, int32_t endTime) {
  return evaluate(netlist, stimulus, endTime, WorkBound::machineMemory());
}

bool SettledRun::evaluate(const Netlist& netlist, const Stimulus& stimulus, int32_t endTime,
                          int64_t memoryBytes) {
  refusal_ = Refusal::NONE;
  if (endTime < 0 || endTime > MAX_END_TIME) {
    refusal_ = Refusal::END_TIME;
    return false;
  }
  endTime_ = endTime;
  const uint64_t inRange = timesTo(endTime);
  const size_t wires = netlist.indexCount();
  const std::span<const Gate> gates = netlist.gates();
  const bool dense = netlist.isDense();
  const auto indexOf = [&](int32_t number) { return dense ? number : netlist.indexOf(number); };

  // The source of each wire: the gate that drives it (its place in gates),
  // -1 for none, or -2 - k for the k-th wire with stimulus records.
  BigArray<int32_t> source(wires, -1);
  for (size_t g = 0; g < gates.size(); ++g) {
    int32_t& s = source[static_cast<size_t>(indexOf(gates[g].out))];
    if (s != -1) {
      refusal_ = Refusal::SOURCES;
      return false;
    }
    s = static_cast<int32_t>(g);
  }

  planes_.reset(wires);
  Zeroed<uint8_t> counts;  // events possible, by wire and time
  counts.reset(wires * kTimes);
  TimeSums work;     // the work of each time unit, at most
  TimeSums created;  // the events gates create for each time, at most
  std::array<uint64_t, kTimes> stimulusAt{};  // stimulus events of each time
  int32_t lastCertain = -1;   // the latest time with an event for certain
  int32_t lastPossible = -1;  // the latest time with an event possible
  int64_t lateCertain = kNever;   // the earliest time past the end of an event for certain
  int64_t latePossible = kNever;  // and of an event possible
  const uint32_t* const fanoutStarts = netlist.fanoutStarts();
  const auto weightOf = [&](size_t index) {
    return uint64_t{1} + (fanoutStarts[index + 1] - fanoutStarts[index]);
  };

  // Wires with stimulus records: their counts, and the value of their last
  // record at each time, in the order of the file (3 for none).
  {
    std::vector<uint8_t> lastValue;
    std::vector<int32_t> stimulated;
    for (const StimulusEvent& event : stimulus) {
      if (event.time > endTime) {
        lateCertain = std::min<int64_t>(lateCertain, event.time);
        latePossible = std::min<int64_t>(latePossible, event.time);
        continue;
      }
      const auto index = static_cast<size_t>(indexOf(event.wire));
      int32_t& s = source[index];
      if (s >= 0) {
        refusal_ = Refusal::SOURCES;
        return false;
      }
      if (s == -1) {
        s = -2 - static_cast<int32_t>(stimulated.size());
        stimulated.push_back(static_cast<int32_t>(index));
        lastValue.resize(lastValue.size() + kTimes, 3);
      }
      lastValue[static_cast<size_t>(-2 - s) * kTimes + static_cast<size_t>(event.time)] =
          static_cast<uint8_t>(event.value);
      uint8_t& count = counts[index * kTimes + static_cast<size_t>(event.time)];
      if (count == kMostCounted) {
        refusal_ = Refusal::EVENTS;
        return false;
      }
      ++count;
      ++stimulusAt[static_cast<size_t>(event.time)];
    }
    for (size_t k = 0; k < stimulated.size(); ++k) {
      const auto index = static_cast<size_t>(stimulated[k]);
      Planes& p = planes_[index];
      LogicValue level = UNDEFINED;
      for (int32_t t = 0; t <= endTime; ++t) {
        const uint8_t record = lastValue[k * kTimes + static_cast<size_t>(t)];
        if (record != 3) {
          level = record;
          p.active |= uint64_t{1} << t;
        }
        if (level == HIGH) p.one |= uint64_t{1} << t;
        if (level == LOW) p.zero |= uint64_t{1} << t;
      }
      lastCertain = std::max(lastCertain, highestBit(p.active));
      work.add(&counts[index * kTimes], weightOf(index));
    }
  }
  lastPossible = lastCertain;

  // The gates in topological order: the order of the lines when that is
  // one, as it mostly is, or else sorted.
  BigArray<int32_t> order;
  {
    bool inOrder = true;
    for (size_t g = 0; g < gates.size() && inOrder; ++g) {
      const Gate& gate = gates[g];
      const int32_t s1 = source[static_cast<size_t>(indexOf(gate.in1))];
      const int32_t s2 = gate.in2 < 0 ? -1 : source[static_cast<size_t>(indexOf(gate.in2))];
      inOrder = s1 < static_cast<int32_t>(g) && s2 < static_cast<int32_t>(g);
    }
    if (!inOrder) {
      // Kahn's order: a gate is ready once the gates that drive its inputs
      // are placed.
      std::vector<uint8_t> waiting(gates.size(), 0);
      order.reserve(gates.size());
      for (size_t g = 0; g < gates.size(); ++g) {
        const Gate& gate = gates[g];
        const int32_t in1 = indexOf(gate.in1);
        const int32_t in2 = gate.in2 < 0 ? in1 : indexOf(gate.in2);
        waiting[g] = static_cast<uint8_t>((source[static_cast<size_t>(in1)] >= 0) +
                                          (in2 != in1 && source[static_cast<size_t>(in2)] >= 0));
        if (waiting[g] == 0) order.push_back(static_cast<int32_t>(g));
      }
      for (size_t next = 0; next < order.size(); ++next) {
        const int32_t out = indexOf(gates[static_cast<size_t>(order[next])].out);
        for (const FanoutEntry& fed : netlist.fanout(out)) {
          const int32_t g = source[static_cast<size_t>(fed.out)];
          if (--waiting[static_cast<size_t>(g)] == 0) order.push_back(g);
        }
      }
      if (order.size() != gates.size()) {
        refusal_ = Refusal::CYCLE;
        return false;
      }
    }
  }

  for (size_t k = 0; k < gates.size(); ++k) {
    const Gate& gate = gates[order.empty() ? k : static_cast<size_t>(order[k])];
    const auto a = static_cast<size_t>(indexOf(gate.in1));
    const auto b = gate.in2 < 0 ? a : static_cast<size_t>(indexOf(gate.in2));
    const auto out = static_cast<size_t>(indexOf(gate.out));
    const Planes& pa = planes_[a];
    const Planes& pb = planes_[b];
    // Inputs without an event stay UNDEFINED, and so does the output: its
    // planes stay as they are, all zeros.
    if ((pa.active | pb.active) == 0) continue;
    const Levels levels = gateLevels(gate.type, pa.one, pa.zero, pb.one, pb.zero);

    // The time units at which the gate may schedule events (each input
    // event counts where the other input does not decide the output), and
    // how many.
    uint64_t fromA = ~uint64_t{0};
    uint64_t fromB = 0;
    if (b != a) {
      fromA = ~deciding(gate.type, pb.one, pb.zero, pb.active);
      fromB = ~deciding(gate.type, pa.one, pa.zero, pa.active);
    }
    const uint64_t scheduling = ((pa.active & fromA) | (pb.active & fromB)) & inRange;

    Planes& po = planes_[out];
    const int32_t delay = gate.delay;
    po.one = later(levels.one, delay) & inRange;
    po.zero = later(levels.zero, delay) & inRange;
    po.active = later(scheduling, delay) & inRange;
    if (scheduling == 0) continue;

    // Events past the end time: certain where the output for the
    // end-of-unit values changes, possible where it may schedule.
    const uint64_t changes =
        ((levels.one ^ (levels.one << 1)) | (levels.zero ^ (levels.zero << 1))) & inRange;
    const uint64_t lateBits = delay > endTime ? inRange : inRange & ~timesTo(endTime - delay);
    if ((scheduling & lateBits) != 0) {
      latePossible = std::min<int64_t>(latePossible, int64_t{std::countr_zero(scheduling & lateBits)} + delay);
      if ((changes & lateBits) != 0) {
        lateCertain = std::min<int64_t>(lateCertain, int64_t{std::countr_zero(changes & lateBits)} + delay);
      }
    }
    if (po.active == 0) continue;
    lastPossible = std::max(lastPossible, highestBit(po.active));
    lastCertain = std::max(lastCertain, highestBit(later(changes, delay) & inRange));

    // The counts: those of each input where it may schedule, moved by the
    // delay.
    uint64_t sum[kTimes / 8];
    const uint8_t* const ca = &counts[a * kTimes];
    const uint8_t* const cb = &counts[b * kTimes];
    uint64_t over = 0;
    for (int32_t j = 0; j < kTimes / 8; ++j) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, ca + 8 * j, 8);
      std::memcpy(&y, cb + 8 * j, 8);
      x &= kByteMasks[(fromA >> (8 * j)) & 0xff];
      y &= kByteMasks[(fromB >> (8 * j)) & 0xff];
      sum[j] = x + y;  // no carry between bytes: each is at most kMostCounted
      over |= sum[j];
    }
    if ((over & kHighBits) != 0) {
      refusal_ = Refusal::EVENTS;
      return false;
    }
    uint8_t* const co = &counts[out * kTimes];
    std::memcpy(co + delay, sum, static_cast<size_t>(endTime + 1 - delay));
    work.add(co, weightOf(out));
    created.add(co, 1);
  }
  // The bounds of the loop: the work of each time unit, and the events
  // waiting at once during unit t, which are at most the stimulus events
  // from t on and the events created for t to t + the longest delay.
  const WorkBound bound(static_cast<int64_t>(gates.size()), static_cast<int64_t>(stimulus.size()),
                        memoryBytes);
  const auto workLimit = static_cast<uint64_t>(bound.work());
  const auto pendingLimit = static_cast<uint64_t>(bound.pending());
  uint64_t stimulusFrom = 0;
  for (int32_t t = endTime; t >= 0; --t) {
    stimulusFrom += stimulusAt[static_cast<size_t>(t)];
    uint64_t waiting = stimulusFrom;
    for (int32_t u = t; u <= endTime && u - t <= netlist.maxDelay(); ++u) waiting += created.at(u);
    if (work.at(t) > workLimit || waiting > pendingLimit) {
      refusal_ = Refusal::EVENTS;
      return false;
    }
  }

  // The end: the first event past the end time when one is certain, else
  // the last event handled, when the certain and the possible agree.
  if (lateCertain != kNever) {
    reportEnd_ = endTime;
    // (The loop holds a later time at the top of the 32-bit range.)
    currentTime_ = lateCertain == latePossible
                       ? static_cast<int32_t>(std::min<int64_t>(lateCertain, INT32_MAX))
                       : endTime;
  } else if (lastCertain == endTime) {
    reportEnd_ = endTime;
    currentTime_ = endTime;  // an event past it is possible, at a time not certain
  } else if (latePossible == kNever && lastPossible == lastCertain) {
    reportEnd_ = currentTime_ = std::max(lastCertain, 0);
  } else {
    refusal_ = Refusal::END;
    return false;
  }
  return true;
}

void SettledRun::record(History& history) const {
  const uint64_t inRange = timesTo(endTime_);
  for (size_t index = 0; index < planes_.size(); ++index) {
    const Planes& p = planes_[index];
    uint64_t changes = ((p.one ^ (p.one << 1)) | (p.zero ^ (p.zero << 1))) & inRange;
    while (changes != 0) {
      const int32_t t = std::countr_zero(changes);
      changes &= changes - 1;
      const uint64_t bit = uint64_t{1} << t;
      history.record(static_cast<int32_t>(index),
                     (p.one & bit) != 0 ? HIGH : (p.zero & bit) != 0 ? LOW : UNDEFINED, t);
    }
  }
}

void SettledRun::replay(const Netlist& netlist, ChangeListener& listener) const {
  const uint64_t inRange = timesTo(endTime_);
  for (int32_t t = 0; t <= endTime_; ++t) {
    const uint64_t bit = uint64_t{1} << t;
    for (size_t index = 0; index < planes_.size(); ++index) {
      const Planes& p = planes_[index];
      if ((((p.one ^ (p.one << 1)) | (p.zero ^ (p.zero << 1))) & inRange & bit) == 0) continue;
      listener.record(netlist.numberOf(static_cast<int32_t>(index)),
                      (p.one & bit) != 0 ? HIGH : (p.zero & bit) != 0 ? LOW : UNDEFINED, t);
    }
  }
}
