// EventPrefix: the events a graph had applied when it was kept on this
// machine, read back from their kept form only when something first asks.
//
// A graph restored from a kept state (graph_codec.h) holds its nodes and edges
// at once; most commands never look at the history behind them. The prefix
// knows the number of those events and the last of them (revision keys
// compare it) and reads the whole list once, on the first read by any copy of
// the graph sharing it, through the loader it was given, which then lets go of
// what it holds. Reading is safe from several threads.
//
// The loader gives the BinaryEvents form of the events, or nothing when it
// cannot. A form that cannot be had or does not read back as exactly size()
// events ending with last() makes events() throw GraphError::storage (and the
// next call try again).
#ifndef OVRA_GRAPH_EVENT_PREFIX_H_
#define OVRA_GRAPH_EVENT_PREFIX_H_

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "graph/event_log.h"
#include "graph/graph_event.h"

namespace ovra {

class EventPrefix {
 public:
  using Loader = std::function<std::optional<std::string>()>;

  // `last` is present exactly when size > 0.
  EventPrefix(Loader load, std::size_t size, std::optional<GraphEvent> last);

  EventPrefix(const EventPrefix&) = delete;
  EventPrefix& operator=(const EventPrefix&) = delete;

  std::size_t size() const { return size_; }
  // Requires size() > 0.
  const GraphEvent& last() const { return *last_; }
  // Whether events() has been read.
  bool isRead() const;
  // The events, read on the first call. Throws GraphError::storage.
  const EventLog& events() const;

 private:
  std::size_t size_;
  std::optional<GraphEvent> last_;
  mutable std::mutex lock_;
  mutable Loader load_;  // let go once read
  mutable bool read_ = false;
  mutable EventLog events_;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_EVENT_PREFIX_H_
