// The Fast Signal Trace writer. The file is a row of blocks, each a type
// byte and a big-endian 64-bit length that counts itself and what follows:
// the header (fixed fields), the hierarchy (gzip-compressed records of
// scopes and variables), the geometry (each variable's width as a varint,
// zlib-compressed) and the blocks of value changes. Varints are unsigned
// LEB128: seven bits a byte, the lowest first, the top bit set on every byte
// but the last.

#include "reports/fst_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "reports/dump_layout.h"
#include "reports/vcd_writer.h"

namespace {

// Block types.
constexpr char kHeaderBlock = 0;
constexpr char kValueChangeBlock = 1;
constexpr char kGeometryBlock = 3;
constexpr char kHierarchyBlock = 4;
// Hierarchy records.
constexpr char kScope = static_cast<char>(254);
constexpr char kUpscope = static_cast<char>(255);
constexpr char kModuleScope = 0;
constexpr char kWireVariable = 16;
constexpr char kImplicitDirection = 0;
// The header's text fields.
constexpr size_t kVersionBytes = 128;
constexpr size_t kDateBytes = 119;
// A chain shorter than this is stored as it is: zlib's frame costs more
// than it could save.
constexpr size_t kCompressFrom = 32;

void putVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

char* putVarint(char* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

uint32_t varintSize(uint64_t value) {
  uint32_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

void putUint64(std::string& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

void patchUint64(std::string& out, size_t at, uint64_t value) {
  for (int k = 0; k < 8; ++k) out[at + static_cast<size_t>(k)] = static_cast<char>(value >> (56 - 8 * k));
}

// A text field of `size` bytes: the text (cut short), then NULs.
void putText(std::string& out, std::string_view text, size_t size) {
  text = text.substr(0, size - 1);
  out += text;
  out.append(size - text.size(), '\0');
}

// A block: its type, its length and its body.
void putBlock(std::string& out, char type, const std::string& body) {
  out += type;
  putUint64(out, body.size() + 8);
  out += body;
}

constexpr char kValueCharacter[] = {'0', '1', 'x'};

// The code of a stored value in a change list: 0, 1, or 2 for x.
uint32_t changeCode(LogicValue value) { return value < 2 ? static_cast<uint32_t>(value) : 2; }

}  // namespace

// zlib's two streams: plain zlib for the parts of the blocks, each compressed
// on its own (a reset between them costs far less than a new stream), and
// gzip for the hierarchy.
struct FstWriter::Encoder {
  explicit Encoder(int level) {
    if (deflateInit(&zlib, level) != Z_OK) throw std::bad_alloc();
  }
  ~Encoder() { deflateEnd(&zlib); }

  // `data` compressed into `out` (replacing it); false when that is not
  // smaller.
  bool compress(const char* data, size_t size, std::string& out) {
    deflateReset(&zlib);
    out.resize(deflateBound(&zlib, static_cast<uLong>(size)));
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zlib.avail_in = static_cast<uInt>(size);
    zlib.next_out = reinterpret_cast<Bytef*>(out.data());
    zlib.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zlib, Z_FINISH) != Z_STREAM_END) return false;
    out.resize(zlib.total_out);
    return out.size() < size;
  }

  static std::string gzip(const std::string& data, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::bad_alloc();
    return out;
  }

  z_stream zlib{};
  std::string scratch;
};

FstWriter::FstWriter(const Netlist& netlist, const FstOptions& options, std::ostream& out,
                     std::ostream* rewind)
    : out_(out),
      rewind_(rewind),
      wires_(netlist),
      denseIndex_(wires_.denseIndex()),
      encoder_(std::make_unique<Encoder>(options.compression)),
      handleOf_(wires_.size(), 0),
      from_(options.from),
      waiting_(options.from > 0),
      blockChanges_(std::max<size_t>(options.blockChanges, 1)),
      version_(vcdText(options.version)),
      date_(vcdText(options.date)) {
  const DumpLayout layout = layoutDump(netlist, wires_, options.selected, options.buses);
  mapReferences_ = layout.mapReferences;
  const size_t signals = layout.wires.size();
  const size_t handles = signals + layout.vectors.size();
  firstVector_ = signals + 1;
  width_.assign(handles + 1, 1);
  width_[0] = 0;
  for (size_t i = 0; i < wires_.size(); ++i) {
    if (layout.signalOf[i] >= 0) handleOf_[i] = static_cast<uint32_t>(layout.signalOf[i]) + 1;
  }
  std::vector<size_t> indexOf(signals);
  for (size_t i = 0; i < wires_.size(); ++i) {
    if (layout.signalOf[i] >= 0) indexOf[static_cast<size_t>(layout.signalOf[i])] = i;
  }
  if (!layout.vectors.empty()) {
    anyVector_ = true;
    bitOf_.resize(wires_.size());
  }
  for (size_t v = 0; v < layout.vectors.size(); ++v) {
    const auto handle = static_cast<uint32_t>(signals + 1 + v);
    const std::vector<size_t>& bits = layout.vectors[v].bits;
    width_[handle] = static_cast<uint32_t>(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
      bitOf_[indexOf[bits[i]]] = {handle, static_cast<uint32_t>(bits.size() - 1 - i)};
    }
  }
  offset_.assign(handles + 1, 0);
  uint32_t offset = 0;
  for (size_t h = 1; h <= handles; ++h) {
    offset_[h] = offset;
    offset += width_[h];
  }
  frame_.assign(offset, 'x');
  variables_ = static_cast<int64_t>(handles + layout.aliases.size());
  startTime_ = from_;
  times_.push_back(from_);
  bitsAt_.push_back(0);
  vectorBitsAt_.push_back(0);
  lastTime_ = from_;

  // The hierarchy: the module, its variables in the order of the value
  // change dump, the aliases naming their wire's handle.
  std::string hierarchy;
  hierarchy += kScope;
  hierarchy += kModuleScope;
  hierarchy += vcdReference(options.scope);
  hierarchy += '\0';
  hierarchy += '\0';  // no component
  const auto variable = [&](const std::string& name, uint32_t width, uint64_t alias) {
    hierarchy += kWireVariable;
    hierarchy += kImplicitDirection;
    hierarchy += name;
    hierarchy += '\0';
    putVarint(hierarchy, width);
    putVarint(hierarchy, alias);
  };
  for (size_t s = 0; s < signals; ++s) variable(layout.references[s], 1, 0);
  for (const DumpLayout::Alias& alias : layout.aliases) variable(alias.reference, 1, alias.signal + 1);
  for (const DumpLayout::Vector& vector : layout.vectors) {
    const size_t width = vector.bits.size();
    variable(vector.reference + " [" + std::to_string(width - 1) + ":0]",
             static_cast<uint32_t>(width), 0);
  }
  hierarchy += kUpscope;

  std::string geometry;
  for (size_t h = 1; h <= handles; ++h) putVarint(geometry, width_[h]);

  std::string blocks = headerBytes(startTime_);
  std::string body;
  putUint64(body, hierarchy.size());
  body += Encoder::gzip(hierarchy, options.compression);
  putBlock(blocks, kHierarchyBlock, body);
  body.clear();
  putUint64(body, geometry.size());
  putUint64(body, handles);
  body += encoder_->compress(geometry.data(), geometry.size(), encoder_->scratch) ? encoder_->scratch
                                                                                 : geometry;
  putBlock(blocks, kGeometryBlock, body);
  put(blocks);
}

FstWriter::~FstWriter() = default;

void FstWriter::put(const std::string& bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_) throw WriteFailed{};
  written_ += static_cast<int64_t>(bytes.size());
}

std::string FstWriter::headerBytes(int64_t endTime) const {
  std::string body;
  putUint64(body, static_cast<uint64_t>(startTime_));
  putUint64(body, static_cast<uint64_t>(endTime));
  // e, in the machine's own byte order, for the reader to check its order.
  const double e = 2.7182818284590452354;
  char bytes[sizeof e];
  std::memcpy(bytes, &e, sizeof e);
  body.append(bytes, sizeof bytes);
  putUint64(body, blockChanges_ * 5);  // the memory the writer used
  putUint64(body, 1);                  // scopes
  putUint64(body, static_cast<uint64_t>(variables_));
  putUint64(body, width_.size() - 1);  // the greatest handle
  putUint64(body, static_cast<uint64_t>(blocks_));
  body += static_cast<char>(-9);  // time unit: 10^-9 s
  putText(body, version_, kVersionBytes);
  putText(body, date_, kDateBytes);
  body += '\0';        // a Verilog file
  putUint64(body, 0);  // time zero
  std::string header;
  putBlock(header, kHeaderBlock, body);
  return header;
}

void FstWriter::recordBefore(int32_t index, uint32_t handle, LogicValue value) {
  const char c = kValueCharacter[changeCode(value)];
  frame_[offset_[handle]] = c;
  if (anyVector_) {
    const BitOf bit = bitOf_[static_cast<size_t>(index)];
    if (bit.handle != 0) frame_[offset_[bit.handle] + bit.place] = c;
  }
}

void FstWriter::record(int32_t wire, LogicValue value, int32_t time) {
  const int32_t index = denseIndex_ != nullptr ? denseIndex_[wire] : wires_.indexOf(wire);
  const uint32_t handle = handleOf_[static_cast<size_t>(index)];
  if (handle == 0) return;
  if (waiting_) {
    if (time < from_) {
      recordBefore(index, handle, value);
      return;
    }
    waiting_ = false;
  }
  if (time != lastTime_) newTime(time);
  const uint32_t code = changeCode(value);
  bits_.push_back(handle << 2 | code);
  if (anyVector_) {
    const BitOf bit = bitOf_[static_cast<size_t>(index)];
    if (bit.handle != 0) {
      vectorBits_.push_back(uint64_t{bit.handle} << 32 | uint64_t{bit.place} << 2 | code);
    }
  }
}

void FstWriter::newTime(int32_t time) {
  if (bits_.size() + vectorBits_.size() >= blockChanges_) writeBlock();
  times_.push_back(time);
  bitsAt_.push_back(static_cast<uint32_t>(bits_.size()));
  vectorBitsAt_.push_back(static_cast<uint32_t>(vectorBits_.size()));
  lastTime_ = time;
}

void FstWriter::finish(int32_t endTime) {
  const int64_t end = int64_t{endTime} + 1;
  // A run that stopped before `from` is dumped from its end.
  if (blocks_ == 0 && times_.size() == 1 && bits_.empty() && times_.front() > end) {
    times_.front() = end;
    startTime_ = end;
  }
  if (times_.empty() || times_.back() < end) {
    times_.push_back(end);
    bitsAt_.push_back(static_cast<uint32_t>(bits_.size()));
    vectorBitsAt_.push_back(static_cast<uint32_t>(vectorBits_.size()));
  }
  writeBlock();
  out_.flush();
  if (!out_) throw WriteFailed{};
  // The header again, with the end and the count of blocks, in place of the
  // first (it has the same length, so the count of --max-size stands).
  if (rewind_ == nullptr) return;
  const std::streampos at = rewind_->tellp();
  if (at == std::streampos(-1)) return;
  const std::string header = headerBytes(end);
  rewind_->seekp(0);
  rewind_->write(header.data(), static_cast<std::streamsize>(header.size()));
  rewind_->seekp(at);
  rewind_->flush();
  if (!*rewind_) throw WriteFailed{};
}

void FstWriter::writeBlock() {
  const size_t handles = width_.size() - 1;
  const size_t timeCount = times_.size();
  bitsAt_.push_back(static_cast<uint32_t>(bits_.size()));
  vectorBitsAt_.push_back(static_cast<uint32_t>(vectorBits_.size()));
  std::string body;
  putUint64(body, static_cast<uint64_t>(times_.front()));
  putUint64(body, static_cast<uint64_t>(times_.back()));
  const size_t memoryAt = body.size();
  putUint64(body, 0);  // the memory a reader needs for the chains: below
  // The frame.
  std::string& packed = encoder_->scratch;
  const bool frameSmaller = encoder_->compress(frame_.data(), frame_.size(), packed);
  putVarint(body, frame_.size());
  putVarint(body, frameSmaller ? packed.size() : frame_.size());
  putVarint(body, handles);
  body += frameSmaller ? packed : frame_;

  // The chains: first the size of each, then each written in its place.
  // An entry is a varint: the time index since the variable's previous
  // change in the block (from 0) and its value, for a 1-bit variable
  // delta << 2 | value << 1 for 0 and 1, delta << 4 | 1 for x (x is the
  // first of the other values); for a vector delta << 1, then its bits
  // packed eight a byte from the most significant, or delta << 1 | 1 and
  // one character a bit when one is x.
  std::vector<uint32_t> last(handles + 1, 0);
  std::vector<uint64_t> size(handles + 1, 0);
  std::vector<uint32_t> unknown(handles + 1, 0);  // the x bits of each vector
  std::string values;                               // the vectors' values as they change
  const auto countUnknown = [&] {
    for (size_t h = firstVector_; h <= handles; ++h) {
      unknown[h] = static_cast<uint32_t>(
          std::count_if(frame_.begin() + offset_[h], frame_.begin() + offset_[h] + width_[h],
                        [](char c) { return c != '0' && c != '1'; }));
    }
  };
  const auto bitSymbol = [](uint64_t delta, uint32_t code) {
    return code < 2 ? delta << 2 | uint64_t{code} << 1 : delta << 4 | 1;
  };
  // One change of a vector's bit: applies it to `frame` and returns the
  // vector's handle.
  const auto applyVectorBit = [&](std::string& frame, uint64_t change) {
    const auto handle = static_cast<uint32_t>(change >> 32);
    const auto place = static_cast<uint32_t>(change >> 2 & 0x3fffffff);
    char& c = frame[offset_[handle] + place];
    const char now = kValueCharacter[change & 3];
    unknown[handle] += (now == 'x') - (c == 'x');
    c = now;
    return handle;
  };
  // A vector of one bit is written as a 1-bit variable: readers know the
  // kind of entry by the width alone.
  const auto vectorEntrySize = [&](uint32_t handle, uint64_t delta) {
    if (width_[handle] == 1) return varintSize(bitSymbol(delta, unknown[handle] == 0 ? 0 : 2));
    return unknown[handle] == 0 ? varintSize(delta << 1) + (width_[handle] + 7) / 8
                                : varintSize(delta << 1 | 1) + width_[handle];
  };
  if (anyVector_) {
    values = frame_;
    countUnknown();
  }
  // The first block also gives every variable its first value as a change
  // at its first time: readers show the changes, not the frame.
  const bool opening = blocks_ == 0;
  const auto frameCode = [&](size_t handle) {
    const char c = frame_[offset_[handle]];
    return c == '0' ? 0u : c == '1' ? 1u : 2u;
  };
  if (opening) {
    for (size_t h = 1; h < firstVector_; ++h) size[h] += varintSize(bitSymbol(0, frameCode(h)));
    for (size_t h = firstVector_; h <= handles; ++h) size[h] += vectorEntrySize(static_cast<uint32_t>(h), 0);
  }
  for (size_t k = 0; k < timeCount; ++k) {
    for (uint32_t i = bitsAt_[k]; i < bitsAt_[k + 1]; ++i) {
      const uint32_t handle = bits_[i] >> 2;
      size[handle] += varintSize(bitSymbol(k - last[handle], bits_[i] & 3));
      last[handle] = static_cast<uint32_t>(k);
    }
    for (uint32_t i = vectorBitsAt_[k]; i < vectorBitsAt_[k + 1]; ++i) {
      const uint32_t handle = applyVectorBit(values, vectorBits_[i]);
      size[handle] += vectorEntrySize(handle, k - last[handle]);
      last[handle] = static_cast<uint32_t>(k);
    }
  }
  std::vector<uint64_t> at(handles + 2, 0);
  for (size_t h = 1; h <= handles; ++h) at[h + 1] = at[h] + size[h];
  std::string chains(at[handles + 1], '\0');
  std::fill(last.begin(), last.end(), 0);
  if (anyVector_) countUnknown();
  // One vector entry at time index k for the value in frame_.
  const auto putVectorEntry = [&](uint32_t handle, uint64_t delta) {
    char* p = chains.data() + at[handle];
    const char* value = frame_.data() + offset_[handle];
    const uint32_t width = width_[handle];
    if (width == 1) {
      p = putVarint(p, bitSymbol(delta, value[0] == '0' ? 0 : value[0] == '1' ? 1 : 2));
    } else if (unknown[handle] == 0) {
      p = putVarint(p, delta << 1);
      for (uint32_t b = 0; b < width; b += 8) {
        unsigned byte = 0;
        for (uint32_t j = 0; j < 8; ++j) byte = byte << 1 | (b + j < width && value[b + j] == '1');
        *p++ = static_cast<char>(byte);
      }
    } else {
      p = putVarint(p, delta << 1 | 1);
      p = std::copy(value, value + width, p);
    }
    at[handle] = static_cast<uint64_t>(p - chains.data());
  };
  if (opening) {
    for (size_t h = 1; h < firstVector_; ++h) {
      at[h] = static_cast<uint64_t>(putVarint(chains.data() + at[h], bitSymbol(0, frameCode(h))) -
                                    chains.data());
    }
    for (size_t h = firstVector_; h <= handles; ++h) putVectorEntry(static_cast<uint32_t>(h), 0);
  }
  for (size_t k = 0; k < timeCount; ++k) {
    for (uint32_t i = bitsAt_[k]; i < bitsAt_[k + 1]; ++i) {
      const uint32_t handle = bits_[i] >> 2;
      const uint32_t code = bits_[i] & 3;
      char* p = chains.data() + at[handle];
      at[handle] = static_cast<uint64_t>(putVarint(p, bitSymbol(k - last[handle], code)) - chains.data());
      last[handle] = static_cast<uint32_t>(k);
      frame_[offset_[handle]] = kValueCharacter[code];
    }
    for (uint32_t i = vectorBitsAt_[k]; i < vectorBitsAt_[k + 1]; ++i) {
      const uint32_t handle = applyVectorBit(frame_, vectorBits_[i]);
      putVectorEntry(handle, k - last[handle]);
      last[handle] = static_cast<uint32_t>(k);
    }
  }
  patchUint64(body, memoryAt, chains.size());

  // The chains after the pack type, each a varint (its length before
  // compression, or 0 when it is stored as it is) and its bytes; the index
  // gives each chain's place counted from the pack type's byte.
  putVarint(body, handles);
  const size_t packAt = body.size();
  body += 'Z';
  // GTKWave's reader (3.3.118) keeps the last chain of the block before in
  // mind: when that variable has no chain here and comes after this block's
  // first chain (which is not the first variable's), the reader takes it for
  // an alias of variable number P - 1 - F, P its place in the block before
  // and F the place of this block's first chain, and shows that variable's
  // changes as its own. Unused bytes before the first chain move F until
  // that variable has no chain either (or is none at all).
  size_t first = 1;
  while (first <= handles && size[first] == 0) ++first;
  const uint64_t stale = lastChained_;
  if (stale != 0 && stale <= handles && size[stale] == 0 && first > 1 && first < stale) {
    uint64_t padding = 0;
    for (;;) {
      const uint64_t place = 1 + padding;
      if (lastChainPlace_ < place + 1) break;             // no alias: a length of 0 or more
      const uint64_t alias = lastChainPlace_ - place - 1;  // counted from 0
      if (alias + 1 >= stale || size[alias + 1] == 0) break;
      ++padding;
    }
    body.append(padding, '\0');
  }
  lastChained_ = 0;
  std::string index;
  uint64_t previous = 0;
  uint64_t idle = 0;  // handles without a change since the last entry
  uint64_t start = 0;
  for (size_t h = 1; h <= handles; ++h) {
    if (size[h] == 0) {
      ++idle;
      continue;
    }
    if (idle > 0) {
      putVarint(index, idle << 1);
      idle = 0;
    }
    const uint64_t place = body.size() - packAt;
    putVarint(index, (place - previous) << 1 | 1);
    previous = place;
    lastChained_ = h;
    lastChainPlace_ = place;
    const char* chain = chains.data() + start;
    const size_t length = size[h];
    start += length;
    if (length >= kCompressFrom && encoder_->compress(chain, length, packed) &&
        packed.size() + varintSize(length) < length + 1) {
      putVarint(body, length);
      body += packed;
    } else {
      body += '\0';
      body.append(chain, length);
    }
  }
  if (idle > 0) putVarint(index, idle << 1);
  body += index;
  putUint64(body, index.size());

  // The times, as varints from the one before (the first from 0).
  std::string times;
  int64_t before = 0;
  for (const int64_t time : times_) {
    putVarint(times, static_cast<uint64_t>(time - before));
    before = time;
  }
  const bool timesSmaller = encoder_->compress(times.data(), times.size(), packed);
  body += timesSmaller ? packed : times;
  putUint64(body, times.size());
  putUint64(body, timesSmaller ? packed.size() : times.size());
  putUint64(body, timeCount);

  std::string block;
  putBlock(block, kValueChangeBlock, body);
  put(block);
  ++blocks_;
  bits_.clear();
  vectorBits_.clear();
  times_.clear();
  bitsAt_.clear();
  vectorBitsAt_.clear();
}
