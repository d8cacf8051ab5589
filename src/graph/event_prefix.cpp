/*
 * Reads a graph's kept events on first demand and hands out the same list afterwards, holding one
 * lock while it loads, decodes, checks and stores them.
 */
#include "graph/event_prefix.h"

#include <utility>
#include <vector>

#include "graph/binary_events.h"
#include "graph/graph_error.h"

namespace ovra {

EventPrefix::EventPrefix(Loader load, std::size_t size, std::optional<GraphEvent> last)
    : size_(size), last_(std::move(last)), load_(std::move(load)) {}

bool EventPrefix::isRead() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return read_;
}

const EventLog& EventPrefix::events() const {
  const std::lock_guard<std::mutex> guard(lock_);
  if (read_) return events_;
  std::optional<std::vector<GraphEvent>> events;
  if (std::optional<std::string> form = load_ ? load_() : std::nullopt) {
    events = BinaryEvents::decode(*form);
  }
  // The size test comes first, so back() is not called on an empty list when events were expected.
  if (!events || events->size() != size_ || (size_ > 0 && !(events->back() == *last_))) {
    throw GraphError::storage("the kept history of this journal cannot be read back; "
                              "delete the kept state to rebuild it");
  }
  EventLog log;
  for (GraphEvent& event : *events) log.append(std::move(event));
  // Members change only after the checks and appends, so a throw above leaves load_ in place for
  // another try.
  events_ = std::move(log);
  read_ = true;
  load_ = nullptr;
  return events_;
}

}  // namespace ovra
