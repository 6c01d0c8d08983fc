// The gate-level models of the flip-flops and latches.

#include "netlist/storage_cells.h"

#include <initializer_list>
#include <span>

namespace {

class ModelBuilder {
 public:
  ModelBuilder(StorageCell& cell, ModelSink& sink) : cell_(cell), sink_(sink) {}

  void build(int32_t powerOnLow) {
    cell_.wires.assign(1, cell_.q);
    std::vector<int32_t> setLow;
    std::vector<int32_t> resetLow;
    const uint8_t flags = cell_.flags;
    if (cell_.hasReset()) {
      resetLow.push_back((flags & storage::RESET_LOW) ? cell_.reset : inverted(cell_.reset));
    }
    if (cell_.hasSet() && cell_.hasReset()) {
      // The reset wins over the set: the set acts only while the reset does not.
      const int32_t setHigh = (flags & storage::SET_LOW) ? inverted(cell_.set) : cell_.set;
      setLow.push_back(newWire());
      nand({setHigh, resetLow[0]}, {}, setLow[0]);
    } else if (cell_.hasSet()) {
      setLow.push_back((flags & storage::SET_LOW) ? cell_.set : inverted(cell_.set));
    }
    if (cell_.init == 1) setLow.push_back(powerOnLow);
    if (cell_.init == 0) resetLow.push_back(powerOnLow);
    const int32_t clock = cell_.activeLow() ? inverted(cell_.clock) : cell_.clock;
    const int32_t q = cell_.q;
    const int32_t qn = newWire();
    cell_.qn = qn;
    if (cell_.kind == CellKind::LATCH) {
      const int32_t s = newWire();
      const int32_t r = newWire();
      nand({cell_.d, clock}, resetLow, s);
      nand({s, clock}, setLow, r);
      nand({s, qn}, setLow, q);
      nand({r, q}, resetLow, qn);
      return;
    }
    const int32_t n1 = newWire();
    const int32_t n2 = newWire();
    const int32_t n3 = newWire();
    const int32_t n4 = newWire();
    nand({n4, n2}, setLow, n1);
    nand({n1, clock}, resetLow, n2);
    nand({n2, clock, n4}, {}, n3);
    nand({n3, cell_.d}, resetLow, n4);
    nand({n2, qn}, setLow, q);
    nand({q, n3}, resetLow, qn);
  }

 private:
  int32_t newWire() {
    const int32_t wire = sink_.newWire();
    cell_.wires.push_back(wire);
    return wire;
  }

  int32_t inverted(int32_t wire) {
    const int32_t out = newWire();
    sink_.add({NOT, sink_.nextDelay(), wire, -1, out});
    return out;
  }

  // A NAND of `first` and `more` into `out`: a zero-delay AND tree under a
  // NAND root that takes the next delay.
  void nand(std::initializer_list<int32_t> first, const std::vector<int32_t>& more, int32_t out) {
    std::vector<int32_t> leaves(first);
    leaves.insert(leaves.end(), more.begin(), more.end());
    const int32_t delay = sink_.nextDelay();
    root(NAND, leaves, out, delay);
  }

  // A balanced tree over two or more `leaves` into `out`, its root of type
  // `type` with `delay`, its inner gates zero-delay ANDs; lowering builds
  // every wide gate so.
  void root(GateType type, std::span<const int32_t> leaves, int32_t out, int32_t delay) {
    const size_t half = (leaves.size() + 1) / 2;
    const int32_t left = subtree(leaves.first(half));
    const int32_t right = subtree(leaves.subspan(half));
    sink_.add({type, delay, left, right, out});
  }

  int32_t subtree(std::span<const int32_t> leaves) {
    if (leaves.size() == 1) return leaves[0];
    const int32_t out = newWire();
    root(AND, leaves, out, 0);
    return out;
  }

  StorageCell& cell_;
  ModelSink& sink_;
};

}  // namespace

void buildStorageModel(StorageCell& cell, int32_t powerOnLow, ModelSink& sink) {
  ModelBuilder(cell, sink).build(powerOnLow);
}

std::string_view cellKindName(CellKind kind) {
  return kind == CellKind::LATCH ? "latch" : "flipflop";
}

std::string_view cellEdgeName(const StorageCell& cell) {
  if (cell.kind == CellKind::LATCH) return cell.activeLow() ? "low" : "high";
  return cell.activeLow() ? "falling" : "rising";
}
