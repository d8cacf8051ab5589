// GraphCodec: a compact binary form of a graph's current state, for the state
// one process keeps on this machine for the next (see kept_state.h).
//
// The form holds every node and edge (removed ones included) in creation
// order with their values and moments, and the nodes of each type in the
// order the graph lists them (under each type's key as the graph spells it,
// which may be another spelling of the type's identifier, and with a list
// left empty by retypes); the other indexes follow from those. It holds no
// events: a decoded graph takes its history from the EventPrefix it is given
// and reads it only when asked (see graph.h). Its skipped() is 0.
//
// decode() accepts what encode() writes, and only graphs that hold: every
// identifier unique, every type, relation and end an element names present,
// every node listed once under its own type. It takes the identifiers
// numbered, and the types' lists, in any order: a caller that needs one form
// for one graph asks isWrittenForm() as well. It never reads outside the bytes it is given and
// is absent for anything else. Like every kept form, it is read only by the
// build that wrote it.
#ifndef OVRA_JOURNAL_GRAPH_CODEC_H_
#define OVRA_JOURNAL_GRAPH_CODEC_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graph/graph.h"

namespace ovra {

class EventPrefix;

class GraphCodec {
 public:
  GraphCodec() = delete;

  // Appends the form of `graph` to `out`. Every identifier it writes is
  // numbered first, whichever spelling the graph holds it in; should one not
  // be, that fault of the writer throws GraphError::unknown(id), and what
  // `out` then holds is no form: a keeper keeps nothing.
  static void encode(const Graph& graph, std::string& out);
  // `history` holds the events that built the encoded graph; null for none.
  static std::optional<Graph> decode(std::string_view form,
                                     std::shared_ptr<const EventPrefix> history);
  // Whether `form`, which decode() read as `graph`, is the very form
  // encode() writes of it: its identifiers numbered and its types' lists in
  // the writer's order (the rest decode() reads only in that order). Costs a
  // walk of the identifiers, not of the values. Never throws.
  static bool isWrittenForm(const Graph& graph, std::string_view form);
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_GRAPH_CODEC_H_
