// GraphTransaction: what one performed batch produced.
//
// `events` holds one event per change of the batch, in batch order, all with
// the batch's moment; `undo` holds the changes that undo the batch, the last
// change's inverse first. The transaction is empty when it made no event (an
// empty batch). Equality is structural and hashing follows it.
#ifndef OVRA_GRAPH_GRAPH_TRANSACTION_H_
#define OVRA_GRAPH_GRAPH_TRANSACTION_H_

#include <cstddef>
#include <vector>

#include "graph/graph_change.h"
#include "graph/graph_event.h"
#include "json/hashing.h"

namespace ovra {

struct GraphTransaction {
  std::vector<GraphEvent> events;
  std::vector<GraphChange> undo;

  bool isEmpty() const { return events.empty(); }

  std::size_t hash() const {
    std::size_t seed = events.size();
    for (const GraphEvent& event : events) hashing::combine(seed, event.hash());
    hashing::combine(seed, undo.size());
    for (const GraphChange& change : undo) hashing::combine(seed, change.hash());
    return seed;
  }

  friend bool operator==(const GraphTransaction&, const GraphTransaction&) = default;
};

struct GraphTransactionHash {
  std::size_t operator()(const GraphTransaction& t) const { return t.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_GRAPH_TRANSACTION_H_
