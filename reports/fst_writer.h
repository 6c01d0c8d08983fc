#ifndef GATESIM_REPORTS_FST_WRITER_H
#define GATESIM_REPORTS_FST_WRITER_H

#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"
#include "reports/activity.h"
#include "reports/used_wires.h"

class SignalNames;

struct FstOptions {
  std::string date;     // the header's date (at most 118 bytes are kept)
  std::string version;  // the header's version (at most 127 bytes are kept)
  std::string scope;    // the module scope that holds the wires
  bool buses = true;    // also write each bus as one vector, as VcdWriter does
  // The wires dumped, by their index in UsedWires; every wire when null.
  // Must outlive the constructor only.
  const std::vector<uint8_t>* selected = nullptr;
  // The wires' names, made here when null. Must outlive the constructor
  // only.
  const SignalNames* names = nullptr;
  // The first time dumped: the first block starts at `from` with every value
  // as it was at the end of the time unit before; nothing before is written.
  int32_t from = 0;
  // A block of value changes is written once it holds this many changes, at
  // the next new time stamp.
  size_t blockChanges = size_t{1} << 23;
  int compression = 4;  // zlib's level for the block's parts
  // The whole file inside one gzip wrapper (a block of its own that readers
  // unpack before they read the blocks within), each block compressed as
  // gzip members, its chains stored as they are: the wrapper's window spans
  // many chains, and neighbouring wires change alike (on a shift register
  // 2.5 times smaller than chains compressed one by one). Only where `rewind`
  // seeks (the wrapper's lengths are known at the end); elsewhere the blocks
  // are written as they are.
  bool wrap = false;
  // The threads that encode and compress: with more than one, a block is
  // encoded while the run goes on, its chains shared out among them.
  int32_t threads = 1;
};

// Writes a simulation as it runs in the Fast Signal Trace format that
// GTKWave and other waveform viewers read: a header block, the hierarchy
// (one module scope holding the variables of layoutDump(), under the same
// references as the value change dump: the two formats show the same
// names) and the geometry (each variable's width), then blocks of value
// changes, each a frame of every variable's value at its start, a chain of
// changes per variable (compressed with zlib where that is smaller) and its
// table of times. Every stored value is a change at its time, in the order
// stored, so several values in one time unit are several changes at one
// time, as in the value change dump.
//
// Memory is bounded by the blocks, not by the run: the block gathered, some
// 4 bytes a change (8 for a bit of a bus), and with threads the one being
// encoded and its encoding. A failed write (a full disk, a closed pipe)
// throws WriteFailed, as VcdWriter does. The header, written first with the
// run's start, is written again with the end time and the number of blocks
// by finish() when the stream `rewind` (the stream under `out`, or null) can
// seek; when it cannot, readers find the end from the last block.
class FstWriter final : public ChangeListener {
 public:
  struct WriteFailed {};

  FstWriter(const Netlist& netlist, const FstOptions& options, std::ostream& out,
            std::ostream* rewind = nullptr);
  ~FstWriter() override;
  FstWriter(const FstWriter&) = delete;
  FstWriter& operator=(const FstWriter&) = delete;

  void record(int32_t wire, LogicValue value, int32_t time) override;
  // As VcdWriter::countInto().
  void countInto(ActivityCounter* counter) { counter_ = counter; }
  // Writes the last block, which ends at endTime + 1, and the header's final
  // values.
  void finish(int32_t endTime);
  // As VcdWriter::mapReferences().
  const std::vector<std::string>& mapReferences() const { return mapReferences_; }
  // The blocks of value changes handed on so far.
  int64_t blocks() const { return blocks_; }

 private:
  struct Encoder;  // zlib's state
  // The changes of a block: of 1-bit variables as handle << 2 | value (0, 1,
  // 2 for x), of vectors' bits as handle << 32 | place << 2 | value, each in
  // the order stored; its times, and where each time's changes start in the
  // two lists.
  struct Block {
    std::vector<uint32_t> bits;
    std::vector<uint64_t> vectorBits;
    std::vector<int64_t> times;
    std::vector<uint32_t> bitsAt;
    std::vector<uint32_t> vectorBitsAt;
    bool opening = false;  // the first block
    void clear();
  };

  void newTime(int32_t time);
  void recordBefore(int32_t index, uint32_t handle, LogicValue value);
  // Hands the gathered block on: encoded at once, or by a thread while the
  // run goes on (the block before is written first).
  void handOn(bool last);
  void writeEncoded();
  // The bytes of a block; updates frame_ to the values at its end.
  std::string encode(Block& block);
  // The chains of `block` of the variables `first` to `last`, of the sizes
  // `size`, in their places in `chains` (every chain one after the other);
  // brings their values in frame_ to the block's end.
  void writeChains(const Block& block, const std::vector<uint64_t>& size, size_t first,
                   size_t last, std::string& chains);
  // The chains of the variables from `first` to `last` into `out`, each as
  // the file holds it (compressed by `encoder` where that is smaller, stored
  // when it is null); `length` gets each one's length there.
  static void packChains(const std::string& chains, const std::vector<uint64_t>& size,
                         size_t first, size_t last, Encoder* encoder, std::string& out,
                         std::vector<uint64_t>& length);
  // The header block, with the end time and the blocks written so far.
  std::string headerBytes(int64_t endTime) const;
  // With wrap_: `bytes` of the file within the wrapper as gzip members,
  // compressed in parts by the threads; counts them in unwrapped_.
  std::string wrapped(const std::string& bytes);
  void put(const std::string& bytes);

  std::ostream& out_;
  std::ostream* rewind_;
  bool wrap_ = false;
  uint64_t unwrapped_ = 0;  // the bytes within the wrapper
  UsedWires wires_;
  const int32_t* denseIndex_;
  int compression_;
  int32_t threads_;
  std::vector<std::unique_ptr<Encoder>> encoders_;  // one a thread
  // By the index of a wire in wires_: its variable's handle (from 1), 0 when
  // it is not dumped; and the vector it is a bit of, with its place in the
  // vector's value (0 for the most significant bit), handle 0 for none.
  std::vector<uint32_t> handleOf_;
  struct BitOf {
    uint32_t handle = 0;
    uint32_t place = 0;
  };
  std::vector<BitOf> bitOf_;
  bool anyVector_ = false;
  size_t firstVector_ = 1;  // the first handle of a vector
  // By handle: the variable's width and the offset of its value in frame_.
  std::vector<uint32_t> width_;
  std::vector<uint32_t> offset_;
  // Every variable's value ('0', '1', 'x') before the next block to encode.
  std::string frame_;
  std::vector<std::string> mapReferences_;
  int64_t startTime_ = 0;
  int64_t variables_ = 0;  // including the aliases
  Block gathering_;
  int64_t lastTime_ = -1;
  int32_t from_ = 0;
  bool waiting_ = false;  // before from_
  size_t blockChanges_;
  int64_t blocks_ = 0;
  // The block being encoded by `encoding_`, its bytes, and what went wrong.
  Block encoded_;
  std::thread encoding_;
  std::string bytes_;
  std::exception_ptr failure_;
  // The last variable with a chain in the block before, and the place of its
  // chain there (see encode()).
  uint64_t lastChained_ = 0;
  uint64_t lastChainPlace_ = 0;
  std::string version_;
  std::string date_;
  ActivityCounter* counter_ = nullptr;
};

#endif  // GATESIM_REPORTS_FST_WRITER_H
