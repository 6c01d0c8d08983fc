#include "reports/fst_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

#include <zlib.h>

namespace {

// A ring oscillator with a bus beside it: many changes, glitches none, and
// a vector that changes with them.
constexpr const char* kCircuit =
    "CIRCUIT ring INPUT e 1 OUTPUT q[0] 2 OUTPUT q[1] 3 NAND 1 1 4 2 NOT 1 2 3 NOT 1 3 4";
constexpr const char* kStimulus = "H h INPUT e 0 0 INPUT e 5 1";

struct Case {
  Case() {
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(kCircuit, "r.txt", netlist, messages));
    EXPECT_TRUE(parseStimulus(kStimulus, "r_v.txt", netlist, stimulus, messages));
  }
  // The run to `until` written with these options; `rewind` seeks back on
  // the same stream.
  std::string write(FstOptions options, int32_t until, bool rewind) {
    std::stringstream out;
    Simulator simulator(netlist, {MODE_LATE, until, false});
    simulator.schedule(stimulus);
    FstWriter writer(netlist, options, out, rewind ? &out : nullptr);
    std::ostringstream list, messages;
    simulator.run(writer, list, messages);
    writer.finish(until);
    blocks = writer.blocks();
    return out.str();
  }
  Netlist netlist;
  Stimulus stimulus;
  int64_t blocks = 0;
};

uint64_t bigEndianAt(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (size_t k = 0; k < 8; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// The bytes of a run of gzip members, unpacked.
std::string gunzip(const std::string& bytes) {
  std::string out;
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 32), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  char buffer[1 << 14];
  while (stream.avail_in > 0) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_STREAM_END) {
      inflateReset(&stream);  // the next member
    } else if (status != Z_OK) {
      ADD_FAILURE() << "not gzip: " << status;
      break;
    }
  }
  inflateEnd(&stream);
  return out;
}

TEST(FstWriter, TheThreadsWriteTheSameBytes) {
  Case c;
  // Many small blocks, each encoded while the run goes on; and blocks big
  // enough for their chains to be shared out among the threads.
  for (const auto& [changes, until] :
       {std::pair{size_t{50}, 3000}, std::pair{size_t{1} << 20, 400000}}) {
    for (const bool wrap : {false, true}) {
      FstOptions options{"today", "fst_writer_test", "ring"};
      options.blockChanges = changes;
      options.wrap = wrap;
      const std::string alone = c.write(options, until, true);
      EXPECT_GT(c.blocks, changes < 100 ? 20 : 0);
      for (const int32_t threads : {2, 4}) {
        options.threads = threads;
        EXPECT_EQ(c.write(options, until, true), alone) << threads << " threads, wrap " << wrap;
      }
    }
  }
}

TEST(FstWriter, TheWrapperHoldsTheFileAndItsLengths) {
  Case c;
  FstOptions options{"today", "fst_writer_test", "ring"};
  options.blockChanges = 100;
  options.from = 10;
  options.threads = 4;
  const std::string plain = c.write(options, 3000, true);
  options.wrap = true;
  const std::string wrapped = c.write(options, 3000, true);
  ASSERT_GT(wrapped.size(), 17u);
  EXPECT_EQ(static_cast<unsigned char>(wrapped[0]), 254);      // the wrapper block
  EXPECT_EQ(bigEndianAt(wrapped, 1), wrapped.size() - 1);      // its length
  const std::string inner = gunzip(wrapped.substr(17));
  EXPECT_EQ(bigEndianAt(wrapped, 9), inner.size());            // the length unpacked
  // Within: the same header, the end and the blocks included, and the same
  // blocks but for their chains, stored as they are.
  ASSERT_GT(inner.size(), 330u);
  EXPECT_EQ(inner.substr(0, 330), plain.substr(0, 330));
  EXPECT_GT(inner.size(), plain.size());
  EXPECT_LT(wrapped.size(), plain.size());
  // Without a stream that seeks, no wrapper.
  EXPECT_EQ(c.write(options, 3000, false)[0], 0);
}

TEST(FstWriter, TheHeaderIsWrittenAgainWhereTheStreamSeeks) {
  Case c;
  FstOptions options{"today", "fst_writer_test", "ring"};
  options.blockChanges = 100;
  options.from = 10;
  for (const bool rewind : {false, true}) {
    const std::string bytes = c.write(options, 500, rewind);
    ASSERT_GT(bytes.size(), 330u);
    EXPECT_EQ(bytes[0], 0);                     // the header block
    EXPECT_EQ(bigEndianAt(bytes, 1), 329u);     // its length
    EXPECT_EQ(bigEndianAt(bytes, 9), 10u);      // the start: --from
    EXPECT_EQ(bigEndianAt(bytes, 17), rewind ? 501u : 10u);        // the end
    EXPECT_EQ(bigEndianAt(bytes, 65), rewind ? static_cast<uint64_t>(c.blocks) : 0u);
    EXPECT_EQ(bigEndianAt(bytes, 49), 5u);      // variables: the 4 wires and the vector q
    EXPECT_EQ(bigEndianAt(bytes, 57), 5u);      // handles: the vector is one
  }
}

// A stream buffer that takes `room` bytes and then fails every write.
class FullAfter : public std::streambuf {
 public:
  explicit FullAfter(size_t room) : room_(room) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    if (static_cast<size_t>(n) > room_) return 0;
    room_ -= static_cast<size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override { return xsputn(nullptr, 1) == 1 ? c : traits_type::eof(); }

 private:
  size_t room_;
};

TEST(FstWriter, AFailedWriteStopsTheRunAtOnce) {
  Case c;
  for (const size_t room : {size_t{100}, size_t{5000}}) {
    for (const int32_t threads : {1, 4}) {
      FullAfter buffer(room);
      std::ostream out(&buffer);
      Simulator simulator(c.netlist, {MODE_LATE, 100000000, false});
      simulator.schedule(c.stimulus);
      std::ostringstream list, messages;
      FstOptions options{"today", "fst_writer_test", "ring"};
      options.blockChanges = 1000;
      options.threads = threads;
      EXPECT_THROW(
          {
            FstWriter writer(c.netlist, options, out);
            simulator.run(writer, list, messages);
            writer.finish(100000000);
          },
          FstWriter::WriteFailed);
      EXPECT_LT(simulator.currentTime(), 1000000) << room;
    }
  }
}

}  // namespace
