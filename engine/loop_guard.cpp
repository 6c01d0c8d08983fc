#include "engine/loop_guard.h"

#include <algorithm>
#include <limits>

#include "netlist/netlist.h"

namespace {

// Marks, in `onCycle`, every wire that lies on a cycle of the graph whose
// edges lead from each input of a zero-delay gate to its output: the wires of
// strongly connected components with more than one wire, and wires that a
// zero-delay gate feeds back to itself. Tarjan's algorithm, without recursion
// so that long chains cannot exhaust the stack.
void markZeroDelayCycles(const Netlist& netlist, std::vector<char>& onCycle) {
  const auto n = static_cast<int32_t>(netlist.slotCount());
  std::vector<int32_t> index(netlist.slotCount(), -1);
  std::vector<int32_t> low(netlist.slotCount(), 0);
  std::vector<char> onStack(netlist.slotCount(), 0);
  std::vector<int32_t> stack;
  struct Frame {
    int32_t wire;
    size_t next;  // the next fan-out entry to follow
  };
  std::vector<Frame> frames;
  int32_t counter = 0;

  auto visit = [&](int32_t wire) {
    index[wire] = low[wire] = counter++;
    stack.push_back(wire);
    onStack[wire] = 1;
    frames.push_back({wire, 0});
  };

  for (int32_t root = 0; root < n; ++root) {
    if (!netlist.hasWire(root) || index[root] != -1) continue;
    visit(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const int32_t from = frame.wire;
      const std::span<const FanoutEntry> fanout = netlist.fanout(from);
      if (frame.next < fanout.size()) {
        const FanoutEntry& gate = fanout[frame.next++];
        if (gate.delay != 0) continue;
        const int32_t to = gate.out;
        if (to == from) {
          onCycle[to] = 1;
        } else if (index[to] == -1) {
          visit(to);
        } else if (onStack[to]) {
          low[from] = std::min(low[from], index[to]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) {
        const int32_t parent = frames.back().wire;
        low[parent] = std::min(low[parent], low[from]);
      }
      if (low[from] != index[from]) continue;
      // `from` roots a component: everything above it on the stack.
      const auto rootPosition = std::find(stack.rbegin(), stack.rend(), from);
      const auto first = rootPosition.base() - 1;
      const bool cycle = stack.end() - first > 1;
      for (auto it = first; it != stack.end(); ++it) {
        onStack[*it] = 0;
        if (cycle) onCycle[*it] = 1;
      }
      stack.erase(first, stack.end());
    }
  }
}

}  // namespace

ZeroDelayLoopGuard::ZeroDelayLoopGuard(const Netlist& netlist) {
  if (!netlist.hasZeroDelay()) return;

  std::vector<char> onCycle(netlist.slotCount(), 0);
  markZeroDelayCycles(netlist, onCycle);
  if (std::find(onCycle.begin(), onCycle.end(), 1) == onCycle.end()) return;

  loopIndex_.assign(onCycle.size(), -1);
  for (size_t number = 0; number < onCycle.size(); ++number) {
    if (!onCycle[number]) continue;
    loopIndex_[number] = static_cast<int32_t>(count_.size());
    count_.push_back(0);
    countTime_.push_back(std::numeric_limits<int32_t>::min());
  }
}

bool ZeroDelayLoopGuard::onLoop(int32_t wire) const {
  return !loopIndex_.empty() && loopIndex_[static_cast<size_t>(wire)] >= 0;
}

bool ZeroDelayLoopGuard::admit(int32_t wire, int32_t time) {
  if (loopIndex_.empty()) return true;
  const int32_t i = loopIndex_[static_cast<size_t>(wire)];
  if (i < 0) return true;
  if (countTime_[i] != time) {
    countTime_[i] = time;
    count_[i] = 0;
  }
  if (count_[i] >= EVENT_LIMIT) return false;
  ++count_[i];
  return true;
}
