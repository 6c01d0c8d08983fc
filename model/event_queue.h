#ifndef GATESIM_MODEL_EVENT_QUEUE_H
#define GATESIM_MODEL_EVENT_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/types.h"

struct Wire;

// A pending change of a wire's value.
struct Event {
  int32_t time;      // when the change takes effect
  LogicValue value;  // the value the wire takes
  Wire* wire;        // not owned
  // The event's number in the order events were created. 64 bits wide so
  // that a long run never wraps it and breaks the order.
  int64_t sequence;
};

// Pending events, taken out earliest time first and, at equal times, smallest
// sequence first. Events are copied in and out by value.
class EventQueue {
 public:
  void push(const Event& event);
  // REQUIRES: !empty()
  const Event& top() const { return heap_.front(); }
  // Removes the event that top() gives. REQUIRES: !empty()
  void pop();
  bool empty() const { return heap_.empty(); }
  size_t size() const { return heap_.size(); }

 private:
  std::vector<Event> heap_;  // a binary min-heap on (time, sequence)
};

#endif  // GATESIM_MODEL_EVENT_QUEUE_H
