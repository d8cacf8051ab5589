// ScopeSummary: what the quick commands need of a workspace, a few kilobytes
// in place of its whole graph: the board of the current scope with only its
// open part (its active and waiting tasks and the head of its queue,
// Board::openPart) and the catalogue part of the graph: the types, their
// relations and the scopes (the workspace, spaces, boards, projects, people
// and groups), the tasks of that open part, and what links them; none of the
// other tasks, nor any comment or note.
//
// With these, adding a task to the current scope's queue, starting the next
// task, finishing the current one, telling what is in progress and drawing
// the board widget run the very code the whole graph runs: the board's
// actions, the flow translator and the graph's checked batch, on the
// catalogue part; the focus resolution; the catalogue entry of the scope's
// target; the flow metrics, whose finished tasks the open part's cut stands
// for (Board::Cut). derive() makes a summary only where it has seen that
// hold: the graph is up to the base markup (no upgrade or seed would be
// appended first), and probes of each action (an addition, a start of the
// queue's pick, a finish of the focus) plan and perform alike on the whole
// graph and on the catalogue part, and the tasks in progress, the pick, the
// focus, the target's entry, the scope's catalogue, the queue's length, the
// rows of the queue's head and the number and cycle times of the finished
// tasks are the same on both; and no task it holds stores a start
// ("_startedAt") that a replay would put on the board in place of the one
// the board holds, or take when the task leaves the queue.
//
// The queue's head holds the queue's first tasks in the queue's order, and
// the writers after a derivation keep it so: an addition stays behind it
// (the cut counts it), a start takes a task from it and none comes in; so
// it may come to hold fewer tasks than a reader shows. Every reader checks
// that it holds what it will use, else takes the whole graph's road: the
// pick where the head holds one, or the whole queue (wholeQueue()); the
// queue's first rows (holdsQueueHead()). So a summary answers as the whole
// graph would for as long as the journal holds exactly the bytes it was made
// from, or those and what the quick road appended and kept in the summary
// since (summary_road.h checks that).
//
// One summary has one form: encode() writes its records in one order,
// whatever order its maps hold them in, and decode() accepts only that form:
// a summary read back encodes to the very bytes it was read from. (The graph
// part's reader also takes its identifiers numbered, and its types' lists,
// in another order, which decode() refuses.)
//
// It is derived, local and disposable: kept beside the journal's kept state
// under kName (KeptState::Beside), and a form that does not decode is simply
// not used. Nothing throws but encode(), and that only as GraphCodec::encode
// does (GraphError, a fault of its writer): a keeper then keeps nothing.
#ifndef OVRA_WORKSPACE_SCOPE_SUMMARY_H_
#define OVRA_WORKSPACE_SCOPE_SUMMARY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"
#include "graph/graph.h"

namespace ovra {

struct ScopeSummary {
  // The name of the form beside the kept state.
  static constexpr std::string_view kName = "scopes";

  // The queue tasks a summary keeps at most.
  static constexpr std::size_t kQueueHead = 64;

  std::string scope;  // the current scope it holds for
  Graph graph;        // the catalogue part of the workspace graph
  Board board;        // the scope's board, open part only; types from `graph`

  // Whether `board` holds every queue task (its cut leaves none out).
  bool wholeQueue() const { return board.cut() && board.cut()->queueLeftOut == 0; }
  // Whether `board` holds the queue's first `rows` tasks, or all of them
  // when the queue is shorter: then its first rows are the whole board's.
  bool holdsQueueHead(std::size_t rows) const {
    const std::int64_t shown = std::min(static_cast<std::int64_t>(rows), board.count(Stage::queue));
    return board.countHeld(Stage::queue) >= shown;
  }

  // The summary of `graph` when `chosen` (Workspace::chosenScope()) names a
  // node of it, and the checks above hold; absent otherwise.
  static std::optional<ScopeSummary> derive(const Graph& graph, const std::string& chosen);
  // The same for a writer that holds the open part of the chosen scope's
  // board in hand (Board::openPart, at most kQueueHead queue tasks): it is
  // not built again, and the checks take it for the scope's board.
  static std::optional<ScopeSummary> derive(const Graph& graph, const std::string& chosen, const Board& open);

  // The bytes of the form, and their reading (absent when they do not decode).
  std::string encode() const;
  static std::optional<ScopeSummary> decode(std::string_view bytes);

  friend bool operator==(const ScopeSummary&, const ScopeSummary&) = default;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_SCOPE_SUMMARY_H_
