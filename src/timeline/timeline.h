// timeline(): the planning timeline of a scope, the one entry point through
// which the application gets it: every task and event on the scope's boards
// with its plan or point in time, its actual stage periods and, for open work
// without time, a seeded Monte-Carlo or cycle-time forecast; the rows of the
// query's grouping with their summaries; the dependencies touching the scope
// and the ones the plan or the facts break; the open tasks without time in
// work order; and the planned load against the work-in-progress limits.
//
// Reads the graph only and never fails (see TimelineBuilder). The same graph,
// board and query give the same model.
#ifndef OVRA_TIMELINE_TIMELINE_H_
#define OVRA_TIMELINE_TIMELINE_H_

#include <optional>

#include "board/board.h"
#include "timeline/timeline_model.h"
#include "timeline/timeline_query.h"

namespace ovra {

class OvraGraph;

// The model of `query` over `graph`. `board` is the scope's board for flow
// metrics and work order; absent, OvraGraph::board of the query's scope.
TimelineModel timeline(const OvraGraph& graph, const TimelineQuery& query,
                       const std::optional<Board>& board = std::nullopt);

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_H_
