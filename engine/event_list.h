#ifndef GATESIM_ENGINE_EVENT_LIST_H
#define GATESIM_ENGINE_EVENT_LIST_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/history.h"

// The state digit of the event list for a value or trace code: '0' for the
// codes that end LOW, '1' for those that end HIGH, '2' for every other.
char stateDigit(TraceCode code);

// Writes the event list, one line per handled event, under a heading that
// comes once, above the first line. Lines are gathered and written in
// blocks; flush() writes what is gathered.
class EventListWriter {
 public:
  explicit EventListWriter(std::ostream& out) : out_(out) {}
  EventListWriter(const EventListWriter&) = delete;
  EventListWriter& operator=(const EventListWriter&) = delete;
  ~EventListWriter() { flush(); }

  // "[ ww,tt, v,sss ]": wire and time right-aligned in 2 columns, the state
  // digit of the value, the sequence number right-aligned in 3.
  void line(int32_t wire, int32_t time, LogicValue value, int64_t sequence);
  void flush();

 private:
  std::ostream& out_;
  std::string buffer_;
  bool started_ = false;  // the heading has been written
};

#endif  // GATESIM_ENGINE_EVENT_LIST_H
