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
#include <utility>

#include "reports/activity.h"
#include "reports/dump_layout.h"
#include "reports/vcd_writer.h"

namespace {

// Block types.
constexpr char kHeaderBlock = 0;
constexpr char kValueChangeBlock = 1;
constexpr char kGeometryBlock = 3;
constexpr char kHierarchyBlock = 4;
constexpr char kWrapperBlock = static_cast<char>(254);
// The wrapper's type and its two lengths, before the members.
constexpr size_t kWrapperHead = 17;
// The least bytes of a part that a thread of its own compresses.
constexpr size_t kWrapPart = size_t{1} << 20;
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

// zlib's streams: plain zlib for the parts of the blocks, each compressed on
// its own (a reset between them costs far less than a new stream; it clears
// the stream's hash table, so the short parts, most chains, go to a stream
// with a small table and window), and gzip for the hierarchy.
struct FstWriter::Encoder {
  static constexpr size_t kShort = 2048;

  explicit Encoder(int level) {
    if (deflateInit2(&small, level, Z_DEFLATED, 11, 2, Z_DEFAULT_STRATEGY) != Z_OK ||
        deflateInit(&large, level) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Encoder() {
    deflateEnd(&small);
    deflateEnd(&large);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // `data` compressed into `out` (replacing it); false when that is not
  // smaller.
  bool compress(const char* data, size_t size, std::string& out) {
    z_stream& zlib = size <= kShort ? small : large;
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

  z_stream small{};
  z_stream large{};
  std::string scratch;
};

void FstWriter::Block::clear() {
  bits.clear();
  vectorBits.clear();
  times.clear();
  bitsAt.clear();
  vectorBitsAt.clear();
}

FstWriter::FstWriter(const Netlist& netlist, const FstOptions& options, std::ostream& out,
                     std::ostream* rewind)
    : out_(out),
      rewind_(rewind),
      wrap_(options.wrap && rewind != nullptr && rewind->tellp() != std::streampos(-1)),
      wires_(netlist),
      denseIndex_(wires_.denseIndex()),
      compression_(options.compression),
      threads_(std::max(options.threads, 1)),
      handleOf_(wires_.size(), 0),
      from_(options.from),
      waiting_(options.from > 0),
      blockChanges_(std::max<size_t>(options.blockChanges, 1)),
      version_(vcdText(options.version)),
      date_(vcdText(options.date)) {
  encoders_.push_back(std::make_unique<Encoder>(compression_));
  const DumpLayout layout =
      options.names != nullptr
          ? layoutDump(netlist, *options.names, options.selected, options.buses)
          : layoutDump(netlist, SignalNames(netlist, wires_), options.selected, options.buses);
  mapReferences_ = layout.mapReferences;
  const size_t signals = layout.wires.size();
  const size_t handles = signals + layout.vectors.size();
  firstVector_ = signals + 1;
  width_.assign(handles + 1, 1);
  width_[0] = 0;
  std::vector<size_t> indexOf(signals);
  for (size_t i = 0; i < wires_.size(); ++i) {
    if (layout.signalOf[i] < 0) continue;
    handleOf_[i] = static_cast<uint32_t>(layout.signalOf[i]) + 1;
    indexOf[static_cast<size_t>(layout.signalOf[i])] = i;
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
  gathering_.bits.reserve(std::min<size_t>(blockChanges_, size_t{1} << 26) + 1024);
  gathering_.times.push_back(from_);
  gathering_.bitsAt.push_back(0);
  gathering_.vectorBitsAt.push_back(0);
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
  body += Encoder::gzip(hierarchy, compression_);
  putBlock(blocks, kHierarchyBlock, body);
  body.clear();
  putUint64(body, geometry.size());
  putUint64(body, handles);
  Encoder& encoder = *encoders_[0];
  body += encoder.compress(geometry.data(), geometry.size(), encoder.scratch) ? encoder.scratch
                                                                             : geometry;
  putBlock(blocks, kGeometryBlock, body);
  if (wrap_) {
    // The header as a member of its own, stored: finish() writes it again
    // in its place with the same length.
    std::string head(1, kWrapperBlock);
    putUint64(head, 0);
    putUint64(head, 0);
    const std::string header = headerBytes(startTime_);
    head += Encoder::gzip(header, 0);
    unwrapped_ += header.size();
    head += wrapped(blocks.substr(header.size()));
    blocks = std::move(head);
  }
  // Out at once, so that a full disk shows before the first block is full.
  put(blocks);
  out_.flush();
  if (!out_) throw WriteFailed{};
}

FstWriter::~FstWriter() {
  if (encoding_.joinable()) encoding_.join();
}

std::string FstWriter::wrapped(const std::string& bytes) {
  // Parts of a fixed size, whatever the threads, so that the bytes are the
  // same with any number.
  unwrapped_ += bytes.size();
  const size_t parts = std::max<size_t>((bytes.size() + kWrapPart - 1) / kWrapPart, 1);
  const size_t workers = std::min(parts, static_cast<size_t>(threads_));
  std::vector<std::string> members(parts);
  std::vector<std::exception_ptr> failures(workers);
  const auto compress = [&](size_t worker) {
    try {
      for (size_t part = worker; part < parts; part += workers) {
        const size_t first = part * kWrapPart;
        members[part] = Encoder::gzip(bytes.substr(first, kWrapPart), compression_);
      }
    } catch (...) {
      failures[worker] = std::current_exception();
    }
  };
  {
    std::vector<std::thread> helpers;
    for (size_t worker = 1; worker < workers; ++worker) helpers.emplace_back(compress, worker);
    compress(0);
    for (std::thread& helper : helpers) helper.join();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  std::string out;
  for (std::string& member : members) out += member;
  return out;
}

void FstWriter::put(const std::string& bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_) throw WriteFailed{};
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
  putUint64(body, blockChanges_ * 4);  // the memory the writer used, about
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
  if (counter_ != nullptr) counter_->add(static_cast<uint32_t>(index), value, time);
  if (waiting_) {
    if (time < from_) {
      recordBefore(index, handle, value);
      return;
    }
    waiting_ = false;
  }
  if (time != lastTime_) newTime(time);
  const uint32_t code = changeCode(value);
  gathering_.bits.push_back(handle << 2 | code);
  if (anyVector_) {
    const BitOf bit = bitOf_[static_cast<size_t>(index)];
    if (bit.handle != 0) {
      gathering_.vectorBits.push_back(uint64_t{bit.handle} << 32 | uint64_t{bit.place} << 2 | code);
    }
  }
}

void FstWriter::newTime(int32_t time) {
  if (gathering_.bits.size() + gathering_.vectorBits.size() >= blockChanges_) handOn(false);
  gathering_.times.push_back(time);
  gathering_.bitsAt.push_back(static_cast<uint32_t>(gathering_.bits.size()));
  gathering_.vectorBitsAt.push_back(static_cast<uint32_t>(gathering_.vectorBits.size()));
  lastTime_ = time;
}

void FstWriter::writeEncoded() {
  encoding_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  put(bytes_);
  bytes_ = std::string();
}

void FstWriter::handOn(bool last) {
  Block& block = gathering_;
  block.bitsAt.push_back(static_cast<uint32_t>(block.bits.size()));
  block.vectorBitsAt.push_back(static_cast<uint32_t>(block.vectorBits.size()));
  block.opening = blocks_ == 0;
  ++blocks_;
  if (encoding_.joinable()) writeEncoded();
  if (threads_ <= 1 || last) {
    put(encode(block));
    block.clear();
    return;
  }
  std::swap(encoded_, gathering_);
  gathering_.clear();
  encoding_ = std::thread([this] {
    try {
      bytes_ = encode(encoded_);
    } catch (...) {
      failure_ = std::current_exception();
    }
  });
}

void FstWriter::finish(int32_t endTime) {
  const int64_t end = int64_t{endTime} + 1;
  std::vector<int64_t>& times = gathering_.times;
  // A run that stopped before `from` is dumped from its end.
  if (blocks_ == 0 && times.size() == 1 && gathering_.bits.empty() && times.front() > end) {
    times.front() = end;
    startTime_ = end;
  }
  if (times.empty() || times.back() < end) {
    times.push_back(end);
    gathering_.bitsAt.push_back(static_cast<uint32_t>(gathering_.bits.size()));
    gathering_.vectorBitsAt.push_back(static_cast<uint32_t>(gathering_.vectorBits.size()));
  }
  handOn(true);
  out_.flush();
  if (!out_) throw WriteFailed{};
  // The header again, with the end and the count of blocks, in place of the
  // first (it has the same length, so the count of --max-size stands).
  // With the wrapper, the header's member and the wrapper's lengths.
  if (rewind_ == nullptr) return;
  const std::streampos at = rewind_->tellp();
  if (at == std::streampos(-1)) return;
  std::string header = headerBytes(end);
  if (wrap_) {
    std::string head(1, kWrapperBlock);
    putUint64(head, static_cast<uint64_t>(at) - 1);
    putUint64(head, unwrapped_);
    header = head + Encoder::gzip(header, 0);
  }
  rewind_->seekp(0);
  rewind_->write(header.data(), static_cast<std::streamsize>(header.size()));
  rewind_->seekp(at);
  rewind_->flush();
  if (!*rewind_) throw WriteFailed{};
}

namespace {

// A change's entry in a chain: a varint of the time index since the
// variable's change before in the block (from 0) and its value, for a 1-bit
// variable delta << 2 | value << 1 for 0 and 1, delta << 4 | 1 for x (x is
// the first of the other values); for a vector delta << 1, then its bits
// packed eight a byte from the most significant, or delta << 1 | 1 and one
// character a bit when one is x. A vector of one bit is written as a 1-bit
// variable: readers know the kind of entry by the width alone.
uint64_t bitEntry(uint64_t delta, uint32_t code) {
  return code < 2 ? delta << 2 | uint64_t{code} << 1 : delta << 4 | 1;
}

uint32_t codeOf(char c) { return c == '0' ? 0 : c == '1' ? 1 : 2; }

uint32_t vectorEntrySize(uint32_t width, uint32_t unknown, uint64_t delta, char first) {
  if (width == 1) return varintSize(bitEntry(delta, codeOf(first)));
  return unknown == 0 ? varintSize(delta << 1) + (width + 7) / 8
                      : varintSize(delta << 1 | 1) + width;
}

char* putVectorEntry(char* p, const char* value, uint32_t width, uint32_t unknown,
                     uint64_t delta) {
  if (width == 1) return putVarint(p, bitEntry(delta, codeOf(value[0])));
  if (unknown != 0) {
    p = putVarint(p, delta << 1 | 1);
    return std::copy(value, value + width, p);
  }
  p = putVarint(p, delta << 1);
  for (uint32_t b = 0; b < width; b += 8) {
    unsigned byte = 0;
    for (uint32_t j = 0; j < 8; ++j) byte = byte << 1 | (b + j < width && value[b + j] == '1');
    *p++ = static_cast<char>(byte);
  }
  return p;
}

// A change of a vector's bit, applied to the vector's value in `frame`; the
// count of its x bits follows. Returns the vector's handle.
uint32_t applyVectorBit(uint64_t change, const std::vector<uint32_t>& offset, std::string& frame,
                        std::vector<uint32_t>& unknown) {
  const auto handle = static_cast<uint32_t>(change >> 32);
  const auto place = static_cast<uint32_t>(change >> 2 & 0x3fffffff);
  char& c = frame[offset[handle] + place];
  const char now = kValueCharacter[change & 3];
  unknown[handle] = unknown[handle] + (now == 'x') - (c == 'x');
  c = now;
  return handle;
}

}  // namespace

void FstWriter::writeChains(const Block& block, const std::vector<uint64_t>& size, size_t first,
                            size_t last, std::string& chains) {
  // Each chain of the variables `first` to `last` in its place, their values
  // in frame_ brought to the block's end: this part touches its own
  // variables alone.
  const size_t handles = width_.size() - 1;
  std::vector<uint64_t> at(handles + 1, 0);
  uint64_t start = 0;
  for (size_t h = 1; h <= last; ++h) {
    at[h] = start;
    start += size[h];
  }
  std::vector<uint32_t> previous(handles + 1, 0);
  std::vector<uint32_t> unknown(handles + 1, 0);
  for (size_t h = std::max(first, firstVector_); h <= last; ++h) {
    unknown[h] = static_cast<uint32_t>(
        std::count_if(frame_.begin() + offset_[h], frame_.begin() + offset_[h] + width_[h],
                      [](char c) { return c != '0' && c != '1'; }));
  }
  char* const data = chains.data();
  if (block.opening) {
    for (size_t h = first; h <= last; ++h) {
      char* p = data + at[h];
      p = h < firstVector_ ? putVarint(p, bitEntry(0, codeOf(frame_[offset_[h]])))
                           : putVectorEntry(p, frame_.data() + offset_[h], width_[h], unknown[h], 0);
      at[h] = static_cast<uint64_t>(p - data);
    }
  }
  const size_t timeCount = block.times.size();
  const bool all = first == 1 && last == handles;
  const bool bits = first < firstVector_;
  const bool vectors = last >= firstVector_;
  for (size_t k = 0; k < timeCount; ++k) {
    for (uint32_t i = block.bitsAt[k]; bits && i < block.bitsAt[k + 1]; ++i) {
      const uint32_t handle = block.bits[i] >> 2;
      if (!all && (handle < first || handle > last)) continue;
      const uint32_t code = block.bits[i] & 3;
      at[handle] = static_cast<uint64_t>(
          putVarint(data + at[handle], bitEntry(k - previous[handle], code)) - data);
      previous[handle] = static_cast<uint32_t>(k);
      frame_[offset_[handle]] = kValueCharacter[code];
    }
    for (uint32_t i = block.vectorBitsAt[k]; vectors && i < block.vectorBitsAt[k + 1]; ++i) {
      const auto handle = static_cast<uint32_t>(block.vectorBits[i] >> 32);
      if (!all && (handle < first || handle > last)) continue;
      applyVectorBit(block.vectorBits[i], offset_, frame_, unknown);
      at[handle] = static_cast<uint64_t>(putVectorEntry(data + at[handle], frame_.data() + offset_[handle],
                                                        width_[handle], unknown[handle],
                                                        k - previous[handle]) -
                                         data);
      previous[handle] = static_cast<uint32_t>(k);
    }
  }
}

void FstWriter::packChains(const std::string& chains, const std::vector<uint64_t>& size,
                           size_t first, size_t last, Encoder* encoder, std::string& out,
                           std::vector<uint64_t>& length) {
  // Each chain as the file holds it: a varint, its length before
  // compression or 0 when it is stored as it is, then its bytes.
  uint64_t from = 0;
  for (size_t h = 1; h < first; ++h) from += size[h];
  std::string packed;
  for (size_t h = first; h <= last; ++h) {
    const uint64_t chain = size[h];
    const size_t before = out.size();
    if (chain == 0) {
      length[h] = 0;
      continue;
    }
    const char* bytes = chains.data() + from;
    from += chain;
    if (encoder != nullptr && chain >= kCompressFrom && encoder->compress(bytes, chain, packed) &&
        packed.size() + varintSize(chain) < chain + 1) {
      putVarint(out, chain);
      out += packed;
    } else {
      out += '\0';
      out.append(bytes, chain);
    }
    length[h] = out.size() - before;
  }
}

std::string FstWriter::encode(Block& block) {
  const size_t handles = width_.size() - 1;
  const size_t timeCount = block.times.size();
  std::string body;
  putUint64(body, static_cast<uint64_t>(block.times.front()));
  putUint64(body, static_cast<uint64_t>(block.times.back()));
  const size_t memoryAt = body.size();
  putUint64(body, 0);  // the memory a reader needs for the chains: below
  // The frame.
  Encoder& encoder = *encoders_[0];
  std::string& packed = encoder.scratch;
  const bool frameSmaller = encoder.compress(frame_.data(), frame_.size(), packed);
  putVarint(body, frame_.size());
  putVarint(body, frameSmaller ? packed.size() : frame_.size());
  putVarint(body, handles);
  body += frameSmaller ? packed : frame_;

  // The size of each chain (see bitEntry); the first block also gives every
  // variable its first value as a change at its first time: readers show
  // the changes, not the frame.
  std::vector<uint64_t> size(handles + 1, 0);
  {
    std::vector<uint32_t> previous(handles + 1, 0);
    std::vector<uint32_t> unknown(handles + 1, 0);
    std::string values;  // the vectors' values as they change
    if (anyVector_) {
      values = frame_;
      for (size_t h = firstVector_; h <= handles; ++h) {
        unknown[h] = static_cast<uint32_t>(
            std::count_if(values.begin() + offset_[h], values.begin() + offset_[h] + width_[h],
                          [](char c) { return c != '0' && c != '1'; }));
      }
    }
    if (block.opening) {
      for (size_t h = 1; h < firstVector_; ++h) {
        size[h] += varintSize(bitEntry(0, codeOf(frame_[offset_[h]])));
      }
      for (size_t h = firstVector_; h <= handles; ++h) {
        size[h] += vectorEntrySize(width_[h], unknown[h], 0, values[offset_[h]]);
      }
    }
    for (size_t k = 0; k < timeCount; ++k) {
      for (uint32_t i = block.bitsAt[k]; i < block.bitsAt[k + 1]; ++i) {
        const uint32_t handle = block.bits[i] >> 2;
        size[handle] += varintSize(bitEntry(k - previous[handle], block.bits[i] & 3));
        previous[handle] = static_cast<uint32_t>(k);
      }
      for (uint32_t i = block.vectorBitsAt[k]; i < block.vectorBitsAt[k + 1]; ++i) {
        const uint32_t handle = applyVectorBit(block.vectorBits[i], offset_, values, unknown);
        size[handle] += vectorEntrySize(width_[handle], unknown[handle], k - previous[handle],
                                        values[offset_[handle]]);
        previous[handle] = static_cast<uint32_t>(k);
      }
    }
  }
  uint64_t total = 0;
  for (const uint64_t s : size) total += s;
  patchUint64(body, memoryAt, total);

  // The chains, written and compressed by the threads in parts of about
  // equal size.
  std::string chains(total, '\0');
  std::vector<uint64_t> length(handles + 1, 0);
  const size_t parts = total < (size_t{1} << 18) || handles < 2
                           ? 1
                           : std::min<size_t>(static_cast<size_t>(threads_), handles);
  while (encoders_.size() < parts) encoders_.push_back(std::make_unique<Encoder>(compression_));
  std::vector<size_t> firstOf(parts + 1, handles + 1);
  firstOf[0] = 1;
  {
    uint64_t sum = 0;
    size_t part = 1;
    for (size_t h = 1; h <= handles && part < parts; ++h) {
      sum += size[h];
      if (sum * parts >= total * part) firstOf[part++] = h + 1;
    }
    for (; part < parts; ++part) firstOf[part] = handles + 1;
  }
  std::vector<std::string> outs(parts);
  {
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](size_t part) {
      try {
        if (firstOf[part] <= firstOf[part + 1] - 1) {
          writeChains(block, size, firstOf[part], firstOf[part + 1] - 1, chains);
          packChains(chains, size, firstOf[part], firstOf[part + 1] - 1,
                     wrap_ ? nullptr : encoders_[part].get(), outs[part], length);
        }
      } catch (...) {
        failures[part] = std::current_exception();
      }
    };
    for (size_t part = 1; part < parts; ++part) helpers.emplace_back(run, part);
    run(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }
  chains = std::string();

  // The chains after the pack type; the index gives each chain's place
  // counted from the pack type's byte, as varints: place - place before
  // << 1 | 1, and a run of N variables without a chain as N << 1.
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
      if (lastChainPlace_ < place + 1) break;              // a length of 0 or more: no alias
      const uint64_t alias = lastChainPlace_ - place - 1;  // counted from 0
      if (alias + 1 >= stale || size[alias + 1] == 0) break;
      ++padding;
    }
    body.append(padding, '\0');
  }
  lastChained_ = 0;
  std::string index;
  uint64_t previous = 0;
  uint64_t idle = 0;  // variables without a chain since the last entry
  uint64_t place = body.size() - packAt;
  for (size_t h = 1; h <= handles; ++h) {
    if (length[h] == 0) {
      ++idle;
      continue;
    }
    if (idle > 0) {
      putVarint(index, idle << 1);
      idle = 0;
    }
    putVarint(index, (place - previous) << 1 | 1);
    previous = place;
    lastChained_ = h;
    lastChainPlace_ = place;
    place += length[h];
  }
  if (idle > 0) putVarint(index, idle << 1);
  for (std::string& out : outs) {
    body += out;
    out = std::string();
  }
  body += index;
  putUint64(body, index.size());

  // The times, as varints from the one before (the first from 0).
  std::string times;
  int64_t before = 0;
  for (const int64_t time : block.times) {
    putVarint(times, static_cast<uint64_t>(time - before));
    before = time;
  }
  const bool timesSmaller = encoder.compress(times.data(), times.size(), packed);
  body += timesSmaller ? packed : times;
  putUint64(body, times.size());
  putUint64(body, timesSmaller ? packed.size() : times.size());
  putUint64(body, timeCount);

  std::string bytes;
  putBlock(bytes, kValueChangeBlock, body);
  return wrap_ ? wrapped(bytes) : bytes;
}
