// The board of a scope and the actions on it: a board action as one journal
// append, and the selection of the current scope, each followed by the
// focus refresh.
#include <optional>

#include "board/flow_translator.h"
#include "board/ovra_graph_board.h"
#include "journal/graph_cache.h"
#include "workspace/focus_task.h"
#include "workspace/summary_road.h"
#include "workspace/workspace.h"

namespace ovra {

void Workspace::performAction(const Action& action) const {
  GraphID scope;
  // Empty until the scope's board is read: a default Board would read the
  // standard schema only to be replaced.
  std::optional<Board> board;
  std::optional<OpenFolder> folder;
  {
    Held held = hold();
    folder = held.folder;
    const OvraGraph loaded(held.graph);
    scope = current(loaded, held.folder);
    board = loaded.board(scope);
    // What the quick road needs to go on from this write: the journal's
    // bytes as read, and the open part of the board before the action.
    const KeptState* kept = GraphCache::shared().keptIn();
    std::optional<KeptState::Prefix> before;
    std::optional<Board> open;
    if (kept != nullptr) before = GraphCache::shared().prefix(held.session);
    if (before) open = board->openPart(ScopeSummary::kQueueHead);
    std::vector<JournalEvent> events = action(*board);
    const GraphID target = loaded.defaultTarget(scope);
    std::vector<GraphChange> changes = loaded.changes(events, scope, *board, target);
    const Date at = now();
    GraphTransaction transaction = mapped([&] { return held.graph.perform(changes, at); });
    mapped([&] { held.session.append(transaction.events); });
    if (open) {
      SummaryRoad(*this, *kept).keepAfterWholeRoad(held.session, *before, held.graph, scope.rawValue(),
                                                   std::move(*open), events, transaction.events, at);
    }
  }
  // The focus file has its own atomic replacement: the journal's lock is
  // released before it is written.
  FocusTask::refresh(*board, scope.rawValue(), *folder);
}

void Workspace::select(std::string_view id) const {
  const GraphID scope(id);
  std::optional<Board> board;
  std::optional<OpenFolder> folder;
  bool changes = false;
  {
    // Under the journal's lock, so that the summary kept for the new scope
    // is of the graph read.
    Held held = hold();
    folder = held.folder;
    changes = chosenScope(held.folder) != id;
    const OvraGraph graph(held.graph);
    if (!graph.graph().node(scope)) throw OvraCoreError::unknownBoard(std::string(id));
    setCurrent(held.folder, id);
    board = graph.board(scope);
    // The quick commands' summary is of the scope chosen before. A script's
    // next command starts before the keeper after this one could keep the
    // new scope's: it is kept here, from the graph in hand.
    const KeptState* kept = GraphCache::shared().keptIn();
    std::optional<KeptState::Prefix> read;
    if (changes && kept != nullptr) read = GraphCache::shared().prefix(held.session);
    if (read) {
      SummaryRoad(*this, *kept).keepChosen(held.session, *read, held.graph, std::string(id),
                                           board->openPart(ScopeSummary::kQueueHead));
    }
  }
  FocusTask::refresh(*board, id, *folder);
  // The keeper after this command renews it with the journal's settled status.
  if (changes) GraphCache::shared().renewBeside(journal(*folder));
}

Board Workspace::board(const GraphID& scope) const { return load().board(scope); }

Board Workspace::currentBoard() const {
  const OvraGraph graph = load();
  return graph.board(current(graph));
}

}  // namespace ovra
