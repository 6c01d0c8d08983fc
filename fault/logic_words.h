#ifndef GATESIM_FAULT_LOGIC_WORDS_H
#define GATESIM_FAULT_LOGIC_WORDS_H

#include <cstdint>

#include "fault/fault_circuit.h"

// Values of many patterns (or many faulty circuits) at once, one bit each,
// and the gates over them. Binary holds one plane (a bit is the value);
// Ternary two, `one` and `zero`, a bit set in neither being X.

namespace fault_words {

// 256 bits: four 64-bit words that the compiler handles with the vector
// units it may use.
using Wide = uint64_t __attribute__((vector_size(32)));
constexpr int kWideWords = 4;
inline Wide splat(uint64_t x) { return Wide{x, x, x, x}; }
inline bool any(Wide v) { return (v[0] | v[1] | v[2] | v[3]) != 0; }
inline bool any(uint64_t v) { return v != 0; }

template <class W>
struct Binary {
  using Word = W;
  struct T {
    W v;
  };
  static T constant(int value, W all) { return {value == 1 ? all : W{} & all}; }
  static T andOf(T a, T b) { return {a.v & b.v}; }
  static T orOf(T a, T b) { return {a.v | b.v}; }
  static T xorOf(T a, T b) { return {a.v ^ b.v}; }
  static T notOf(T a) { return {~a.v}; }
  static bool same(T a, T b) { return !any(a.v ^ b.v); }
  // Bits where good is 0 or 1 and bad the opposite; where bad is X.
  static W detects(T good, T bad) { return good.v ^ bad.v; }
  static W possibly(T, T) { return W{}; }
  // `a` with the bits of `mask` forced to `value`.
  static T forced(T a, W mask, int value) { return {value ? (a.v | mask) : (a.v & ~mask)}; }
  // Takes the bits of `mask` from `b`, the others from `a`.
  static T blend(T a, T b, W mask) { return {(a.v & ~mask) | (b.v & mask)}; }
};

template <class W>
struct Ternary {
  using Word = W;
  struct T {
    W one;
    W zero;
  };
  static T constant(int value, W all) {
    return {value == 1 ? all : W{} & all, value == 0 ? all : W{} & all};
  }
  static T andOf(T a, T b) { return {a.one & b.one, a.zero | b.zero}; }
  static T orOf(T a, T b) { return {a.one | b.one, a.zero & b.zero}; }
  static T xorOf(T a, T b) {
    return {(a.one & b.zero) | (a.zero & b.one), (a.one & b.one) | (a.zero & b.zero)};
  }
  static T notOf(T a) { return {a.zero, a.one}; }
  static bool same(T a, T b) { return !any((a.one ^ b.one) | (a.zero ^ b.zero)); }
  static W detects(T good, T bad) { return (good.one & bad.zero) | (good.zero & bad.one); }
  static W possibly(T good, T bad) { return (good.one | good.zero) & ~(bad.one | bad.zero); }
  static T forced(T a, W mask, int value) {
    return value ? T{a.one | mask, a.zero & ~mask} : T{a.one & ~mask, a.zero | mask};
  }
  static T blend(T a, T b, W mask) {
    return {(a.one & ~mask) | (b.one & mask), (a.zero & ~mask) | (b.zero & mask)};
  }
};

// The value of a gate node (not INPUT or STATE) with its inputs from
// `in(k)`, k an index into circuit.inputs(). `all` is the word of all ones.
template <class L, class In>
typename L::T evaluate(const FaultCircuit& circuit, const SimNode& node, typename L::Word all,
                       In in) {
  using T = typename L::T;
  const uint32_t first = node.firstIn;
  const uint32_t end = first + node.inCount;
  T acc;
  switch (node.op) {
    case Op::AND:
    case Op::NAND:
      acc = in(first);
      for (uint32_t k = first + 1; k < end; ++k) acc = L::andOf(acc, in(k));
      return node.op == Op::NAND ? L::notOf(acc) : acc;
    case Op::OR:
    case Op::NOR:
      acc = in(first);
      for (uint32_t k = first + 1; k < end; ++k) acc = L::orOf(acc, in(k));
      return node.op == Op::NOR ? L::notOf(acc) : acc;
    case Op::XOR:
    case Op::XNOR:
      acc = in(first);
      for (uint32_t k = first + 1; k < end; ++k) acc = L::xorOf(acc, in(k));
      return node.op == Op::XNOR ? L::notOf(acc) : acc;
    case Op::BUFFER: return in(first);
    case Op::NOT: return L::notOf(in(first));
    case Op::ZERO: return L::constant(0, all);
    case Op::ONE: return L::constant(1, all);
    case Op::COVER: {
      const SimCover& cover = circuit.covers()[node.cover];
      acc = L::constant(0, all);
      uint32_t literal = cover.firstCube == 0 ? 0 : circuit.cubeEnds()[cover.firstCube - 1];
      for (uint32_t c = 0; c < cover.cubeCount; ++c) {
        T cube = L::constant(1, all);
        const uint32_t cubeEnd = circuit.cubeEnds()[cover.firstCube + c];
        for (; literal < cubeEnd; ++literal) {
          const uint32_t code = circuit.literals()[literal];
          const T x = in(first + code / 2);
          cube = L::andOf(cube, (code & 1) ? x : L::notOf(x));
        }
        acc = L::orOf(acc, cube);
      }
      return cover.offSet ? L::notOf(acc) : acc;
    }
    case Op::HOLD: {
      acc = in(first);
      uint32_t k = first + 1;
      if (node.flags & hold::SET) {
        const T s = in(k++);
        acc = L::orOf(acc, (node.flags & hold::SET_LOW) ? L::notOf(s) : s);
      }
      if (node.flags & hold::RESET) {
        const T r = in(k);
        acc = L::andOf(acc, (node.flags & hold::RESET_LOW) ? r : L::notOf(r));
      }
      return acc;
    }
    case Op::UNKNOWN:
    case Op::INPUT:
    case Op::STATE:
      break;
  }
  return L::constant(2, all);
}

}  // namespace fault_words

#endif  // GATESIM_FAULT_LOGIC_WORDS_H
