/*
 * Formats handled events as text in a buffer that goes to the stream in blocks.
 */
#include "engine/event_list.h"

#include <ostream>

#include "netlist/text.h"

char stateDigit(TraceCode code) { return static_cast<char>('0' + finalValue(code)); }

void EventListWriter::line(int32_t wire, int32_t time, LogicValue value, int64_t sequence) {
  if (!started_) {
    buffer_ += "\nEvent list:\n Wi# Tm St cnt\n";
    started_ = true;
  }
  buffer_ += "[ ";
  appendRight(buffer_, wire, 2);
  buffer_ += ',';
  appendRight(buffer_, time, 2);
  buffer_ += ", ";
  // A value passes as a trace code because codes 0 to 2 are the values themselves.
  buffer_ += stateDigit(value);
  buffer_ += ',';
  appendRight(buffer_, sequence, 3);
  buffer_ += " ]\n";
  // Checked only after a whole line, so no block ends mid-line.
  if (buffer_.size() >= (1 << 16)) flush();
}

void EventListWriter::flush() {
  if (buffer_.empty()) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}
