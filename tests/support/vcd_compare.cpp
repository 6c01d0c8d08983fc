// Compares the values of two value change dumps at the end of every time
// unit, for every 1-bit signal that both hold under the same name:
//   vcd_compare [--until T] [--scope-a S] [--scope-b S] [--require-all] A.vcd B.vcd
// or compares every change instead, in order, several changes at one time
// stamp among them (glitches), for every 1-bit signal and every vector, which
// both must hold under the same names:
//   vcd_compare --changes A.vcd B.vcd
// or checks, in one dump, that every vector variable NAME holds the values
// of the 1-bit signals NAME[N-1] .. NAME[0] of its scope at the end of every
// time unit (a vector without all its bits is a difference):
//   vcd_compare --vectors [--until T] A.vcd
// A scope option keeps only the signals directly in that scope (a dotted
// path, such as half_tb.dut). --require-all makes a signal of A that B lacks
// a difference. Exit status 0 when they agree, 1 when they differ, 2 when a
// file cannot be read.

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/vcd_reader.h"

namespace {

bool load(const std::string& path, VcdFile& file) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "vcd_compare: cannot read " << path << "\n";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (!parseVcd(text.str(), file, error)) {
    std::cerr << "vcd_compare: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

// Signal name (without a leading backslash) to identifier code. Two
// signals of one name with different codes are reported, and `clashes`
// counts them.
std::map<std::string, std::string> namesIn(const VcdFile& file, const std::string& scope,
                                           const std::string& path, int& clashes) {
  std::map<std::string, std::string> names;
  for (const VcdSignal& signal : file.signals) {
    if (!scope.empty() && signal.scope != scope) continue;
    std::string name = signal.name;
    if (!name.empty() && name[0] == '\\') name.erase(0, 1);
    const auto [it, added] = names.emplace(name, signal.code);
    if (!added && it->second != signal.code) {
      std::cout << name << ": two signals of that name in " << path << "\n";
      ++clashes;
    }
  }
  return names;
}

// The --vectors check; prints a summary line, returns the exit status.
int checkVectors(const VcdFile& file, const std::string& path, int64_t until) {
  if (until < 0) until = std::max<int64_t>(0, file.lastTime - 1);
  std::map<std::pair<std::string, std::string>, std::string> bits;  // (scope, name) to code
  for (const VcdSignal& signal : file.signals) {
    bits.emplace(std::pair(signal.scope, signal.name[0] == '\\' ? signal.name.substr(1) : signal.name),
                 signal.code);
  }
  int differences = 0;
  for (const VcdVector& vector : file.vectors) {
    const std::string name = vector.name[0] == '\\' ? vector.name.substr(1) : vector.name;
    std::vector<std::string> codes;  // from the highest bit down
    for (size_t i = vector.width; i-- > 0;) {
      const auto bit = bits.find({vector.scope, name + "[" + std::to_string(i) + "]"});
      if (bit == bits.end()) break;
      codes.push_back(bit->second);
    }
    if (codes.size() != vector.width) {
      std::cout << name << ": not every bit of the vector is in " << path << "\n";
      ++differences;
      continue;
    }
    for (int64_t t = 0; t <= until; ++t) {
      std::string value;
      for (const std::string& code : codes) value += file.valueAt(code, t);
      const std::string held = file.vectorAt(vector.code, vector.width, t);
      if (held != value) {
        if (++differences <= 20) {
          std::cout << name << " at time " << t << ": " << held << ", its bits " << value << "\n";
        }
        break;
      }
    }
  }
  std::cout << file.vectors.size() << " vectors checked over time 0 to " << until << ": "
            << (differences == 0 ? "all agree" : std::to_string(differences) + " differ") << "\n";
  return differences == 0 ? 0 : 1;
}

// The --changes comparison; prints a summary line, returns the exit status.
int compareChanges(const VcdFile& a, const VcdFile& b, const std::string& pathA,
                   const std::string& pathB) {
  int differences = 0;
  const auto report = [&](const std::string& text) {
    if (++differences <= 20) std::cout << text << "\n";
  };
  // Name (without a leading backslash) to the changes of its code, in order.
  using Changes = std::vector<std::pair<int64_t, std::string>>;
  const auto byName = [&](const VcdFile& file, const std::string& path) {
    std::map<std::string, Changes> names;
    const auto strip = [](const std::string& name) {
      return !name.empty() && name[0] == '\\' ? name.substr(1) : name;
    };
    for (const VcdSignal& signal : file.signals) {
      Changes changes;
      if (const auto it = file.changes.find(signal.code); it != file.changes.end()) {
        for (const VcdChange& c : it->second) changes.emplace_back(c.time, std::string(1, c.value));
      }
      if (!names.emplace(signal.scope + "." + strip(signal.name), std::move(changes)).second) {
        report(signal.name + ": two signals of that name in " + path);
      }
    }
    for (const VcdVector& vector : file.vectors) {
      Changes changes;
      if (const auto it = file.vectorChanges.find(vector.code); it != file.vectorChanges.end()) {
        for (const VcdVectorChange& c : it->second) changes.emplace_back(c.time, c.value);
      } else if (const auto bit = file.changes.find(vector.code); bit != file.changes.end()) {
        // A vector of one bit may change as a scalar does.
        for (const VcdChange& c : bit->second) changes.emplace_back(c.time, std::string(1, c.value));
      }
      names.emplace(vector.scope + "." + strip(vector.name) + " " + vector.range, std::move(changes));
    }
    return names;
  };
  const auto namesA = byName(a, pathA);
  const auto namesB = byName(b, pathB);
  for (const auto& [name, changes] : namesA) {
    const auto other = namesB.find(name);
    if (other == namesB.end()) {
      report(name + ": missing from " + pathB);
      continue;
    }
    if (changes == other->second) continue;
    size_t i = 0;
    while (i < changes.size() && i < other->second.size() && changes[i] == other->second[i]) ++i;
    const auto at = [](const Changes& list, size_t k) {
      return k < list.size() ? list[k].second + " at " + std::to_string(list[k].first) : "nothing";
    };
    report(name + ": change " + std::to_string(i + 1) + " is " + at(changes, i) + " in " + pathA +
           ", " + at(other->second, i) + " in " + pathB);
  }
  for (const auto& entry : namesB) {
    if (!namesA.count(entry.first)) report(entry.first + ": missing from " + pathA);
  }
  if (a.lastTime != b.lastTime) {
    report("the last time stamp is " + std::to_string(a.lastTime) + " in " + pathA + ", " +
           std::to_string(b.lastTime) + " in " + pathB);
  }
  std::cout << namesA.size() << " signals compared change by change: "
            << (differences == 0 ? "all agree" : std::to_string(differences) + " differ") << "\n";
  return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t until = -1;
  std::string scopeA, scopeB;
  bool requireAll = false;
  bool vectors = false;
  bool changes = false;
  std::string paths[2];
  int operands = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--until" && i + 1 < argc) {
      until = std::stoll(argv[++i]);
    } else if (arg == "--scope-a" && i + 1 < argc) {
      scopeA = argv[++i];
    } else if (arg == "--scope-b" && i + 1 < argc) {
      scopeB = argv[++i];
    } else if (arg == "--require-all") {
      requireAll = true;
    } else if (arg == "--vectors") {
      vectors = true;
    } else if (arg == "--changes") {
      changes = true;
    } else if (operands < 2) {
      paths[operands++] = arg;
    } else {
      operands = 3;
    }
  }
  if (vectors && operands == 1) {
    VcdFile file;
    if (!load(paths[0], file)) return 2;
    return checkVectors(file, paths[0], until);
  }
  if (operands != 2 || vectors) {
    std::cerr << "usage: vcd_compare [--until T] [--scope-a S] [--scope-b S] [--require-all] A.vcd B.vcd\n"
                 "       vcd_compare --changes A.vcd B.vcd\n"
                 "       vcd_compare --vectors [--until T] A.vcd\n";
    return 2;
  }
  VcdFile a, b;
  if (!load(paths[0], a) || !load(paths[1], b)) return 2;
  if (changes) return compareChanges(a, b, paths[0], paths[1]);
  if (until < 0) until = std::max<int64_t>(0, std::min(a.lastTime, b.lastTime) - 1);
  int differences = 0;
  const auto namesA = namesIn(a, scopeA, paths[0], differences);
  const auto namesB = namesIn(b, scopeB, paths[1], differences);
  int compared = 0;
  for (const auto& [name, codeA] : namesA) {
    const auto other = namesB.find(name);
    if (other == namesB.end()) {
      if (requireAll) {
        std::cout << name << ": missing from " << paths[1] << "\n";
        ++differences;
      }
      continue;
    }
    ++compared;
    for (int64_t t = 0; t <= until; ++t) {
      const char va = a.valueAt(codeA, t);
      const char vb = b.valueAt(other->second, t);
      if (va != vb) {
        if (++differences <= 20) {
          std::cout << name << " at time " << t << ": " << va << " in " << paths[0] << ", " << vb
                    << " in " << paths[1] << "\n";
        }
        break;
      }
    }
  }
  std::cout << compared << " signals compared over time 0 to " << until << ": "
            << (differences == 0 ? "all agree" : std::to_string(differences) + " differ") << "\n";
  return differences == 0 ? 0 : 1;
}
