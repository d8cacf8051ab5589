// BinaryEvents: a compact binary form of a list of graph events, for the state
// one process keeps on this machine for the next (see kept_state.h). It is
// not a journal format: nothing shares or syncs it, and a form this build did
// not write is simply not read.
//
// encode() appends the form of `events` to `out`: every distinct identifier
// text once, then each event as its moment, its case and its fields, values
// as tagged binary (numbers as their eight bytes, texts with their length);
// an identifier it failed to number first, a fault of the writer, throws
// GraphError::unknown(id) in place of a form.
// decode() reads exactly one such form back into events equal to the encoded
// ones, each identifier text held once and shared by the events that name
// it; it is absent for anything else. decode() never reads outside the bytes
// it is given, never recurses deeper than JSONValue::kMaxDepth, and sizes
// nothing by a count before the bytes that count stands for are there, so
// damaged or hostile bytes cost at most their own length to reject.
#ifndef OVRA_JOURNAL_BINARY_EVENTS_H_
#define OVRA_JOURNAL_BINARY_EVENTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/event_log.h"
#include "graph/graph_event.h"

namespace ovra {

struct BinaryEvents {
  BinaryEvents() = delete;

  static void encode(const EventLog& events, std::string& out);
  static std::optional<std::vector<GraphEvent>> decode(std::string_view bytes);
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_BINARY_EVENTS_H_
