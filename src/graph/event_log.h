// EventLog: the events a graph applied, in the order it applied them.
//
// An append-only list whose copies share storage: a copy costs O(1), an append
// to a copy about O(log n), and a change to one copy is never seen by another.
// Read it by position or walk it with a range-for loop. It also counts its
// events by kind, so a reader can skip a walk that would find nothing.
#ifndef OVRA_GRAPH_EVENT_LOG_H_
#define OVRA_GRAPH_EVENT_LOG_H_

#include <array>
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

  // The number of events whose change is of `kind`.
  std::size_t count(GraphChange::Kind kind) const { return counts_[static_cast<std::size_t>(kind)]; }

  void append(GraphEvent event) {
    ++counts_[static_cast<std::size_t>(event.change().kind())];
    events_.push_back(std::move(event));
  }

  friend bool operator==(const EventLog&, const EventLog&) = default;

 private:
  PersistentVector<GraphEvent> events_;
  std::array<std::size_t, static_cast<std::size_t>(GraphChange::Kind::edgeRestored) + 1> counts_{};
};

}  // namespace ovra

#endif  // OVRA_GRAPH_EVENT_LOG_H_
