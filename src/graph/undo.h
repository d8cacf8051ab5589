// Safe undo of a performed batch.
//
// A transaction's `undo` list holds the inverse of each change as it was
// computed just before the change applied. Replayed blindly on a later graph
// it would overwrite what other batches wrote since; undo() keeps every
// structural inverse (removals of created elements, restores, retypes back)
// and of each patch inverse only the members whose value in `against` is
// still the one this transaction wrote last (a key the transaction deleted
// counts as untouched while it is still absent). A patch with nothing left is
// dropped. The result is a batch for Graph::perform, in the order to perform
// it; a structural inverse that no longer fits fails there, changing nothing.
// Reads `against` only; never fails.
#ifndef OVRA_GRAPH_UNDO_H_
#define OVRA_GRAPH_UNDO_H_

#include <vector>

#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_transaction.h"

namespace ovra {

std::vector<GraphChange> undo(const GraphTransaction& transaction, const Graph& against);

}  // namespace ovra

#endif  // OVRA_GRAPH_UNDO_H_
