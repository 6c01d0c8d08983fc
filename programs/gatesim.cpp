// gatesim: reads a circuit and its stimulus, simulates it up to time 60 and
// prints waveform traces.

#include <iostream>

#include "cli/console.h"
#include "cli/gatesim_run.h"
#include "cli/threads.h"
#include "reading/text_file.h"

namespace {

// The process's standard streams, its files and its console.
class NativeHost : public ProgramHost {
 public:
  std::ostream& out() override { return std::cout; }
  std::ostream& err() override { return std::cerr; }
  std::istream& in() override { return std::cin; }
  bool readFile(const std::string& fileName, std::string& text, std::ostream& err) override {
    return readTextFile(fileName, text, err);
  }
  void saveAttribute() override { console::saveAttribute(); }
  void setAttribute(int attribute) override { console::setAttribute(attribute); }
  void restoreAttribute() override { console::restoreAttribute(); }
  int32_t threads() override { return threads_.threads; }
  int64_t waveFrom() override { return threads_.waveFrom; }
  int64_t readPiece() override { return threads_.readPiece; }
  bool settled() override { return threads_.settled; }

 private:
  ThreadSettings threads_ = threadsFromEnvironment("gatesim", std::cerr);
};

}  // namespace

int main(int argc, char** argv) {
  // Reports of big circuits run to many lines: let standard output buffer.
  // Standard error stays unbuffered and flushes standard output before each
  // write, so the order of the two streams is kept.
  std::ios::sync_with_stdio(false);
  NativeHost host;
  return runGatesim(argc, argv, host);
}
