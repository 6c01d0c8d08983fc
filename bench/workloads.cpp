/*
 * Generates benchmark circuits and their stimuli as text: a layered random DAG, an inverter chain
 * and an array multiplier. Each builder appends to the strings of one Workload through Text,
 * numbering input wires first and then gate outputs in turn. The two seeded builders take their
 * draws from one mt19937 through below, so an added or moved draw changes what follows for the
 * same seed.
 */
#include "bench/workloads.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

// NOT must stay last: randomDag takes index 6 as the one-input gate.
const char* const kGateKeywords[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT"};

// Builds a description line by line without a temporary per number.
class Text {
 public:
  explicit Text(std::string& text) : text_(text) {}
  Text& operator<<(const char* s) {
    text_ += s;
    return *this;
  }
  Text& operator<<(const std::string& s) {
    text_ += s;
    return *this;
  }
  Text& operator<<(int64_t n) {
    text_ += std::to_string(n);
    return *this;
  }

 private:
  std::string& text_;
};

// A draw in [0, n) from the generator's raw output, the same everywhere.
uint32_t below(std::mt19937& random, uint32_t n) { return random() % n; }

}  // namespace

Workload randomDag(int32_t gates, double zeroDelayShare, uint32_t seed) {
  std::mt19937 random(seed);
  Workload w;
  Text d(w.description);
  // 1000 gates give 20 inputs and 50 layers of 20. The floor of 2 keeps width, a divisor below,
  // above 0.
  const int32_t inputs = std::max(2, gates / 49);
  const int32_t width = inputs;
  d << "CIRCUIT dag\n";
  for (int32_t i = 0; i < inputs; ++i) d << "INPUT i" << i << " " << i << "\n";
  // The last `width` gates, a layer's worth, are the outputs.
  const int32_t firstOutput = inputs + std::max(0, gates - width);
  for (int32_t wire = firstOutput, k = 0; wire < inputs + gates; ++wire, ++k) {
    d << "OUTPUT o" << k << " " << wire << "\n";
  }
  // A share of 0.75 gives 750000, so draws 0 to 749999 out of a million mean delay 0.
  const auto zeroBelow = static_cast<uint32_t>(zeroDelayShare * 1000000.0);
  for (int32_t g = 0; g < gates; ++g) {
    const int32_t out = inputs + g;
    // With width 20, gate 45 has layerStart 60 and reads mostly wires 40 to 59. No source reaches
    // layerStart, so gates of one layer never feed each other.
    const int32_t layerStart = inputs + (g / width) * width;  // first wire of this layer
    const int32_t previousStart = std::max(0, layerStart - width);
    auto source = [&] {
      if (below(random, 4) != 0) {
        return previousStart + static_cast<int32_t>(below(random, layerStart - previousStart));
      }
      return static_cast<int32_t>(below(random, layerStart));
    };
    const uint32_t type = below(random, 7);
    const int32_t delay =
        below(random, 1000000) < zeroBelow ? 0 : 1 + static_cast<int32_t>(below(random, 5));
    d << kGateKeywords[type] << " " << delay << " " << source();
    if (type != 6) d << " " << source();
    d << " " << out << "\n";
  }
  Text s(w.stimulus);
  s << "STIMULUS dag\n";
  std::vector<uint8_t> level(static_cast<size_t>(inputs));
  for (int32_t t = 0; t <= 60; ++t) {
    for (int32_t i = 0; i < inputs; ++i) {
      if (t == 0) {
        level[i] = static_cast<uint8_t>(below(random, 2));
      } else if (below(random, 2) == 0) {
        level[i] ^= 1;
      }
      // Written even when the level did not flip.
      s << "INPUT i" << i << " " << t << (level[i] ? " 1\n" : " 0\n");
    }
  }
  return w;
}

Workload inverterChain(int32_t gates, int32_t delay) {
  Workload w;
  Text d(w.description);
  d << "CIRCUIT chain\nINPUT a 0\nOUTPUT y " << gates << "\n";
  for (int32_t g = 0; g < gates; ++g) d << "NOT " << delay << " " << g << " " << (g + 1) << "\n";
  Text s(w.stimulus);
  s << "STIMULUS chain\n";
  for (int32_t t = 0; t <= 60; ++t) s << "INPUT a " << t << (t % 2 ? " 1\n" : " 0\n");
  return w;
}

// Adds the partial products row by row, fixing one product bit per row. Needs n of at least 2,
// since sum[n - 1] first gets a wire from the carry out of row 1.
Workload arrayMultiplier(int32_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Workload w;
  Text d(w.description);
  int32_t next = 0;
  auto wire = [&] { return next++; };
  d << "CIRCUIT multiplier\n";
  std::vector<int32_t> a(n), b(n);
  for (int32_t i = 0; i < n; ++i) d << "INPUT a" << i << " " << (a[i] = wire()) << "\n";
  for (int32_t i = 0; i < n; ++i) d << "INPUT b" << i << " " << (b[i] = wire()) << "\n";
  auto gate = [&](const char* type, int32_t delay, int32_t x, int32_t y) {
    const int32_t out = wire();
    d << type << " " << delay << " " << x << " " << y << " " << out << "\n";
    return out;
  };
  auto andGate = [&](int32_t x, int32_t y) { return gate("AND", 1, x, y); };
  auto xorGate = [&](int32_t x, int32_t y) { return gate("XOR", 2, x, y); };
  // The carry of a full adder is (x & y) ^ (c & (x ^ y)): the two terms are
  // never both 1, so XOR serves as OR.
  std::vector<int32_t> product;
  // sum[k] has weight row + k on entering a row; -1 stands for 0.
  std::vector<int32_t> sum(n, -1);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t pp = andGate(a[j], b[0]);
    if (j == 0) {
      product.push_back(pp);
    } else {
      sum[j - 1] = pp;
    }
  }
  for (int32_t row = 1; row < n; ++row) {
    std::vector<int32_t> result(n);
    int32_t carry = -1;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t pp = andGate(a[j], b[row]);
      const int32_t addend = sum[j];
      if (addend < 0 && carry < 0) {
        result[j] = pp;
      } else if (addend < 0 || carry < 0) {  // a half adder
        // Reached at j = 0, where no carry comes in, and at the top bit of row 1, where sum is
        // still -1.
        const int32_t other = addend < 0 ? carry : addend;
        result[j] = xorGate(pp, other);
        carry = andGate(pp, other);
      } else {
        // With pp, addend and carry all 1, half is 0, the result bit 1, both 1 and through 0, so
        // the carry is 1: 3 in binary.
        const int32_t half = xorGate(pp, addend);
        result[j] = xorGate(half, carry);
        const int32_t both = andGate(pp, addend);
        const int32_t through = andGate(half, carry);
        carry = xorGate(both, through);
      }
    }
    // No later row adds to weight row, so this bit is final. The others move down one place to
    // match the next row's weights, with the carry on top.
    product.push_back(result[0]);
    for (int32_t k = 0; k + 1 < n; ++k) sum[k] = result[k + 1];
    sum[n - 1] = carry;
  }
  // The remaining bits have weights n to 2n - 1, lowest first, which completes the 2n product
  // bits.
  for (int32_t k = 0; k < n; ++k) product.push_back(sum[k]);
  for (size_t k = 0; k < product.size(); ++k) {
    d << "OUTPUT p" << static_cast<int64_t>(k) << " " << product[k] << "\n";
  }
  Text s(w.stimulus);
  s << "STIMULUS multiplier\n";
  for (int32_t t = 0; t <= 60; ++t) {
    for (int32_t i = 0; i < n; ++i) s << "INPUT a" << i << " " << t << (below(random, 2) ? " 1\n" : " 0\n");
    for (int32_t i = 0; i < n; ++i) s << "INPUT b" << i << " " << t << (below(random, 2) ? " 1\n" : " 0\n");
  }
  return w;
}
