// EventLog: the events a graph applied, in the order it applied them.
//
// An append-only list whose copies share storage: a copy costs O(1), an append
// to a copy about O(log n), and a change to one copy is never seen by another.
// Read it by position or walk it with a range-for loop.
#ifndef OVRA_GRAPH_EVENT_LOG_H_
#define OVRA_GRAPH_EVENT_LOG_H_

#include <cstddef>
#include <utility>

#include "graph/graph_event.h"
#include "graph/persistent_vector.h"

namespace ovra {

class EventLog {
 public:
  using const_iterator = PersistentVector<GraphEvent>::const_iterator;

  std::size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }
  // Requires i < size().
  const GraphEvent& operator[](std::size_t i) const { return events_[i]; }
  // Require !empty().
  const GraphEvent& front() const { return events_.front(); }
  const GraphEvent& back() const { return events_.back(); }
  const_iterator begin() const { return events_.begin(); }
  const_iterator end() const { return events_.end(); }

  void append(GraphEvent event) { events_.push_back(std::move(event)); }

  friend bool operator==(const EventLog&, const EventLog&) = default;

 private:
  PersistentVector<GraphEvent> events_;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_EVENT_LOG_H_
