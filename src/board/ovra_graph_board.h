// The board of a scope (a member of OvraGraph, declared in
// model/ovra_graph.h): the one place where the graph becomes a Board.
//
// OvraGraph::board(scope) rebuilds the board from scratch: the flow of the
// scope (flow_projection.h) replayed through the board's reducer, on a board
// carrying the scope's task types and default type. A scope is a board scope
// when it names a live node whose type has the role "board"; every other
// identifier ("workspace", a space, anything else, nothing) is a scope above
// boards and merges the tasks of all its boards.
//
// Limits: a board scope takes its limits from the history of its own
// "_limits" (standard until the first change); so does a scope with its own
// "_limits". A scope above boards without its own limits shows the combined
// limits of its boards from the start, also while no task has been there yet
// (a space must not jump from the standard limits to its boards' sum when its
// first task arrives); the limits event is dated at the first replayed event,
// and with an empty history the limits are set without an epoch.
//
// A board kept from an earlier process (kept_boards.h) stands for the walk:
// for exactly this graph it is the board; for the graph's first events the
// walk is taken up where it ended (FlowProjection::consumeRest), and made
// whole only when the events since change what it read.
//
// Facts read from the graph as it is now, not from the history: for a scope
// above boards each board's own limits (boardLimits) and each task's home
// board (homes; the later board wins for a task held by two); for every scope
// the unfinished blockers of the tasks on the board (blockers; blockers may
// be anywhere). Identifiers that are not UUIDs are skipped. Never fails and
// never changes the graph.
#ifndef OVRA_BOARD_OVRA_GRAPH_BOARD_H_
#define OVRA_BOARD_OVRA_GRAPH_BOARD_H_

#include <string>

#include "board/board.h"
#include "model/ovra_graph.h"

namespace ovra {

// OvraGraph::board(scope), appending to `*walk` (when not null) the kept
// form of the walk that made it (FlowProjection::keep), for keeping both.
Board boardOf(const OvraGraph& graph, const GraphID& scope, std::string* walk);

}  // namespace ovra

#endif  // OVRA_BOARD_OVRA_GRAPH_BOARD_H_
