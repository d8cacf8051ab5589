// KeptBoards: the boards of the scopes a process asked for, kept along with
// its journal's kept state (GraphCache::keepExtras), so that the next process,
// finding the journal as it was, takes them instead of replaying the whole
// history through the flow projection once more; and, finding it grown, takes
// up the walk that made them (FlowProjection::keep) for the lines since.
//
// A board is kept under its scope's identifier, with its walk's kept form
// beside it. For exactly the graph it was made from (GraphCache::extra) it is
// the board: the board of a scope is a function of the graph alone, and the
// same build made it. For a graph grown from that one (GraphCache::
// extraOfOrigin) it is where the walk of the events since starts. One that
// does not decode is simply made afresh. The record types and default type are
// never kept: they come from the graph as it is.
//
// The scopes asked for are remembered per process (at most kMaxScopes of
// them, the first ones asked); thread-safe.
#ifndef OVRA_BOARD_KEPT_BOARDS_H_
#define OVRA_BOARD_KEPT_BOARDS_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"
#include "graph/graph.h"
#include "graph/graph_id.h"
#include "journal/kept_state.h"

namespace ovra {

struct KeptBoards {
  KeptBoards() = delete;

  static constexpr std::size_t kMaxScopes = 8;

  // Remembers that this process asked for the board of `scope`.
  static void asked(const GraphID& scope);
  // Remembers that this process walked a board's whole history: no kept
  // board served it, as it was or taken up.
  static void walkedWhole();
  // Whether every board this process made came from a kept one, as it was
  // or with its walk taken up (GraphCache::keepExtras's `takenUp`).
  static bool takenUp();

  // The boards of the scopes asked for, made on `graph`, as named forms for
  // GraphCache::keepExtras.
  static KeptState::Extras extras(const Graph& graph);

  struct Kept {
    Board board;
    // The walk that made it (FlowProjection::keep); null when none was kept.
    std::shared_ptr<const std::string_view> walk;
    // Made from exactly this graph; else from its first events.
    bool exact = false;
  };

  // The kept board of `scope` for this graph or the graph it grew from, with
  // `types` and `defaultType` (as the scope board sets them); absent when
  // there is none, or when the graph grew and no walk was kept with it.
  static std::optional<Kept> find(const Graph& graph, const GraphID& scope, const TypeSet& types,
                                  const std::optional<std::string>& defaultType);
};

}  // namespace ovra

#endif  // OVRA_BOARD_KEPT_BOARDS_H_
