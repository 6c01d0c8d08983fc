#ifndef GATESIM_READING_GATE_LINES_AHEAD_H
#define GATESIM_READING_GATE_LINES_AHEAD_H

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "netlist/gate.h"
#include "netlist/types.h"
#include "reading/scanner.h"

// The greatest values of a gate line's delay and wire numbers.
inline constexpr int32_t kGateLineLimits[4] = {INT32_MAX, MAX_WIRE_NUMBER, MAX_WIRE_NUMBER,
                                               MAX_WIRE_NUMBER};

// Reads the next statement when it is a gate line of plain numbers, in the
// form Scanner::keywordAndNumbers takes, each number within
// kGateLineLimits: the gate into `gate`, its keyword into `keyword` and the
// keyword's line into `keywordLine`, and returns true. Otherwise returns
// false and takes nothing. Such a line is read the same wherever the
// scanner stands and never gives a message.
inline bool readPlainGate(Scanner& in, Gate& gate, std::string_view& keyword,
                          int64_t& keywordLine) {
  GateType type = AND;
  int inputCount = 0;
  int32_t items[4];
  const auto countOf = [&](uint64_t word, int length) {
    inputCount = gateKeyword(word, length, type);
    return inputCount == 0 ? 0 : inputCount + 2;
  };
  if (!in.keywordAndNumbers(countOf, items, kGateLineLimits, keyword, keywordLine)) return false;
  gate = {type, items[0], items[1], inputCount == 2 ? items[2] : -1, items[inputCount + 1]};
  return true;
}

// The gate lines of a big description read ahead on other threads, for the
// circuit reader that goes through the text statement by statement.
//
// The text is cut into pieces, each starting after a line feed. A worker
// thread reads a piece's plain gate lines (readPlainGate) from its start
// and stops at the first statement of another kind, when the next piece is
// due (see below) or when its room is full; it keeps the gates and where it
// stopped. The reader goes on as always and, before each statement, asks
// whether the next piece is due: whether only white space lies between
// where it stands and the piece's start, so that its next statement is the
// piece's first. Then it takes the piece's gates as its own reading of those
// lines and goes on from where the worker stopped. A piece whose start the
// reader has passed (a statement that spans the line break) or that no
// worker has begun is left to the reader.
//
// So each statement is read from the same position by the same code as
// without the threads, and what the workers read are plain gate lines,
// which give no message: every message and every error comes from the
// reader alone, in the order of the file.
class GateLinesAhead {
 public:
  struct Piece {
    size_t start = 0;    // the byte after a line feed
    size_t dueFrom = 0;  // where the run of white space before start begins (not before
                         // the previous piece's start)
    // Set by the worker that read the piece:
    size_t end = 0;      // where it stopped: after the last gate line taken, or start
    int64_t lines = 0;   // the line feeds from start to end
    const Gate* gates = nullptr;
    size_t count = 0;
    std::atomic<int> state{0};
  };

  // Reads ahead in `text` (which must outlive this) with up to `workers`
  // threads, in pieces of about `pieceBytes` bytes; the part before the
  // first piece is the reader's alone. With no workers, or when no thread
  // or no room can be had (also where the workers' room and stacks would
  // take more than a quarter of the address space left under a limit),
  // nothing is read ahead and every piece is left to the reader.
  GateLinesAhead(std::string_view text, int32_t workers, size_t pieceBytes);
  // Stops the workers and waits for them.
  ~GateLinesAhead();
  GateLinesAhead(const GateLinesAhead&) = delete;
  GateLinesAhead& operator=(const GateLinesAhead&) = delete;

  // The dueFrom of the next piece; SIZE_MAX when none is left.
  size_t dueFrom() const { return dueFrom_; }

  // For the reader standing at `position`, at least dueFrom(): the next
  // piece, once read, when its start is not behind `position`; nullptr when
  // it is left to the reader. Moves on to the piece after it either way.
  // Waits while a worker is reading the piece.
  const Piece* take(size_t position);
  // After the reader has used a piece from take(): its room goes back to
  // the workers.
  void release(const Piece* piece);

  // The number of worker threads running.
  int32_t workers() const { return static_cast<int32_t>(threads_.size()); }

 private:
  enum State : int { kWaiting, kReading, kRead, kLeft };
  static void* threadMain(void* self);
  void serve();
  void read(size_t index);
  void advance(size_t reached);

  std::string_view text_;
  std::vector<Piece> pieces_;
  // Room for the gates of `window_` pieces at a time: piece i uses the room
  // of i % window_, and is begun only once piece i - window_ is done with.
  size_t window_ = 0;
  size_t roomGates_ = 0;
  Gate* room_ = nullptr;
  size_t roomBytes_ = 0;

  std::vector<pthread_t> threads_;
  size_t next_ = 0;      // the reader's next piece
  size_t dueFrom_ = SIZE_MAX;
  std::atomic<size_t> claimed_{0};  // the next piece for a worker to claim
  std::atomic<size_t> reached_{0};  // pieces before this one are done with
  std::atomic<bool> stop_{false};
};

#endif  // GATESIM_READING_GATE_LINES_AHEAD_H
