/*
 * Serves one timeline request with a builder of its own, falling back to the graph's board when
 * the caller gives none.
 */
#include "timeline/timeline.h"

#include "board/board.h"
#include "board/ovra_graph_board.h"
#include "model/ovra_graph.h"
#include "timeline/moment_parser.h"
#include "timeline/timeline_builder.h"

namespace ovra {

TimelineModel timeline(const OvraGraph& graph, const TimelineQuery& query, const std::optional<Board>& board) {
  TimelineBuilder builder(graph, query, board ? *board : graph.board(query.scope), MomentParser());
  return builder.build();
}

}  // namespace ovra
