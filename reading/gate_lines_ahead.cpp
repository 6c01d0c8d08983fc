#include "reading/gate_lines_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "netlist/parallel.h"

namespace {

// The stack of a worker: a loop over a piece, far less than this.
constexpr size_t kStackBytes = size_t{128} << 10;
// Pieces in hand at a time for each worker: read, being read or waiting
// for the reader.
constexpr size_t kPiecesPerWorker = 4;
// Every gate line takes more bytes than this, its line break among them.
constexpr size_t kLeastGateLine = 8;

}  // namespace

GateLinesAhead::GateLinesAhead(std::string_view text, int32_t workers, size_t pieceBytes)
    : text_(text) {
  if (workers <= 0 || pieceBytes == 0) return;
  std::vector<size_t> starts;
  for (size_t target = pieceBytes; target < text.size();) {
    const void* lineFeed = std::memchr(text.data() + target, '\n', text.size() - target);
    if (lineFeed == nullptr) break;
    const size_t start = static_cast<size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1;
    if (start >= text.size()) break;
    starts.push_back(start);
    target = start + pieceBytes - 1;
  }
  if (starts.empty()) return;
  pieces_ = std::vector<Piece>(starts.size());
  size_t previous = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    Piece& piece = pieces_[i];
    piece.start = starts[i];
    piece.dueFrom = piece.start;
    while (piece.dueFrom > previous && scanner_detail::isSpace(text[piece.dueFrom - 1])) {
      --piece.dueFrom;
    }
    previous = piece.start;
  }
  dueFrom_ = pieces_.front().dueFrom;

  workers = static_cast<int32_t>(std::min(static_cast<size_t>(workers), pieces_.size()));
  window_ = std::min(pieces_.size(), kPiecesPerWorker * static_cast<size_t>(workers));
  roomGates_ = pieceBytes / kLeastGateLine + 64;
  roomBytes_ = window_ * roomGates_ * sizeof(Gate);
  // Under a limit on the address space, the reader's own room comes first:
  // nothing is read ahead where the workers would take more than a
  // quarter of what is left.
  if (roomBytes_ + static_cast<size_t>(workers) * kStackBytes > addressSpaceRoom() / 4) return;
  void* room = mmap(nullptr, roomBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return;  // no room: every piece is left to the reader
  room_ = static_cast<Gate*>(room);

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  threads_.reserve(static_cast<size_t>(workers));
  for (int32_t t = 0; t < workers; ++t) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &threadMain, this) != 0) break;  // fewer, or none
    threads_.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
}

GateLinesAhead::~GateLinesAhead() {
  stop_.store(true, std::memory_order_relaxed);
  advance(pieces_.size());
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
  if (room_ != nullptr) munmap(room_, roomBytes_);
}

void* GateLinesAhead::threadMain(void* self) {
  static_cast<GateLinesAhead*>(self)->serve();
  return nullptr;
}

void GateLinesAhead::serve() {
  for (;;) {
    const size_t index = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (index >= pieces_.size()) return;
    // The piece's room is free once the reader is done with the piece
    // window_ before it.
    for (size_t reached = reached_.load(std::memory_order_acquire); index >= reached + window_;
         reached = reached_.load(std::memory_order_acquire)) {
      reached_.wait(reached, std::memory_order_acquire);
    }
    if (stop_.load(std::memory_order_relaxed)) return;
    int expected = kWaiting;
    if (pieces_[index].state.compare_exchange_strong(expected, kReading, std::memory_order_acq_rel)) {
      read(index);
    }
  }
}

void GateLinesAhead::read(size_t index) {
  Piece& piece = pieces_[index];
  const size_t stopAt = index + 1 < pieces_.size() ? pieces_[index + 1].dueFrom : SIZE_MAX;
  Gate* const gates = room_ + (index % window_) * roomGates_;
  Scanner in(text_);
  in.moveTo(piece.start, 0);
  size_t count = 0;
  Gate gate;
  std::string_view keyword;
  int64_t keywordLine = 0;
  while (count < roomGates_ && in.position() < stopAt && readPlainGate(in, gate, keyword, keywordLine)) {
    gates[count++] = gate;
    if (count % 4096 == 0 && stop_.load(std::memory_order_relaxed)) break;
  }
  piece.end = in.position();
  piece.lines = in.positionLine();
  piece.gates = gates;
  piece.count = count;
  piece.state.store(kRead, std::memory_order_release);
  piece.state.notify_all();
}

const GateLinesAhead::Piece* GateLinesAhead::take(size_t position) {
  Piece& piece = pieces_[next_];
  ++next_;
  dueFrom_ = next_ < pieces_.size() ? pieces_[next_].dueFrom : SIZE_MAX;
  int state = kWaiting;
  if (!piece.state.compare_exchange_strong(state, kLeft, std::memory_order_acq_rel)) {
    // Begun: wait for it, if only to give its room back.
    while ((state = piece.state.load(std::memory_order_acquire)) == kReading) {
      piece.state.wait(kReading, std::memory_order_acquire);
    }
    if (position <= piece.start) return &piece;
  }
  advance(next_);
  return nullptr;
}

void GateLinesAhead::release(const Piece* piece) {
  advance(static_cast<size_t>(piece - pieces_.data()) + 1);
}

void GateLinesAhead::advance(size_t reached) {
  reached_.store(reached, std::memory_order_release);
  reached_.notify_all();
}
