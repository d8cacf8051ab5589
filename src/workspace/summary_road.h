// SummaryRoad: the quick road of the commands that need only the current
// scope's open part (scope_summary.h): telling what is in progress, drawing
// the board widget, adding a task to the queue, starting the next task and
// finishing the current one cost what they read and write, not what the
// journal holds.
//
// The summary is read from beside the journal's kept state (KeptState::
// readBeside) and used only while the journal holds exactly the bytes it was
// made from (KeptState::holdsExactly, under the journal's lock) and the
// workspace still chooses its scope; anything else reads as "not on this
// road", and the caller takes the whole graph's road, which gives the same
// answer. An action runs under the journal's exclusive lock, as a board
// action of the workspace does: on the summary's board, then translated,
// checked and performed on the summary's catalogue part, and appended in one
// write. The summary is then kept beside again for the journal as it now
// stands: its board and catalogue part as the action left them (the queue's
// head no longer than it was, unless it holds the whole queue), the digest of
// the appended bytes added to its pieces, and no status (a journal's status
// is proof only once settled, which unsettled() leaves to a later process).
// Then "focus.json" is refreshed from the summary's board. A board action
// the whole road performs keeps the summary the same way
// (keepAfterWholeRoad), so that when no summary held (the first command on a
// machine, or after another command's write) the next command of a script
// finds one rather than taking the whole road too. So does the command that
// chooses another scope (keepChosen), for the scope it chose.
//
// A missing journal is not on this road: only the whole road creates one
// (Workspace::load), from the workspace's older files when there are any.
// Commands started together wait for each other's lock; one that finds the
// summary it read outrun by the append of the one before reads the summary
// that one kept (before releasing the lock) again, under the lock.
//
// Errors: perform() throws OvraCoreError as Workspace::perform(body) does,
// and whatever the action throws; read() never fails. Neither writes
// anything when it is not on this road.
#ifndef OVRA_WORKSPACE_SUMMARY_ROAD_H_
#define OVRA_WORKSPACE_SUMMARY_ROAD_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/journal_event.h"

#include "journal/graph_store.h"
#include "journal/kept_state.h"
#include "workspace/scope_summary.h"
#include "workspace/workspace.h"

namespace ovra {

class SummaryRoad {
 public:
  // Both must outlive the road.
  SummaryRoad(const Workspace& workspace, const KeptState& kept);

  // The summary of the current scope when this road holds; else absent.
  std::optional<ScopeSummary> read() const;

  // Runs a board action on the summary's board (the current scope's open
  // part) and returns the events it applied, or absent when that board
  // cannot answer as the whole board would (for instance, the queue's pick
  // lies past the head it holds); the summary it runs on is given for that
  // judgement.
  using Action = std::function<std::optional<std::vector<JournalEvent>>(Board&, const ScopeSummary&)>;

  // Runs `action` at `at` as above; returns the summary it went by (as it
  // was before), or absent, with nothing done, when this road or the action
  // does not hold.
  std::optional<ScopeSummary> perform(const Action& action, Date at) const;

  // Keeps the summary beside after a board action the whole road ran on the
  // chosen scope under `session` (Workspace::perform(body)), as perform()
  // does after its own append, so that the commands after it (a script's,
  // while the kept state is behind) take this road again. `before` is what
  // the journal held when the action's graph was read (GraphCache::prefix),
  // `graph` the graph as the append left it, `scope` the scope the action
  // ran on (the one the workspace chose then), `open` the open part of its
  // board before the action (Board::openPart(ScopeSummary::kQueueHead)),
  // `events` the action's and `appended` what the session appended at `at`. Kept only
  // after additions, and moves of tasks `open` holds (what the quick
  // commands make), and when a summary can be derived (ScopeSummary::derive
  // with the open part given); otherwise nothing is written. Never throws.
  void keepAfterWholeRoad(const GraphStore::Session& session, const KeptState::Prefix& before,
                          const Graph& graph, const std::string& scope, Board open,
                          const std::vector<JournalEvent>& events,
                          const std::vector<GraphEvent>& appended, Date at) const;

  // Keeps the summary of `scope` for the command that made it the chosen
  // one (Workspace::select, under `session`), so that the next command (a
  // script's, started before the keeper after this one has kept it) takes
  // this road. `graph` is the graph of exactly the journal's bytes `read`
  // (GraphCache::prefix under `session`), `open` the open part of the
  // scope's board in it (Board::openPart(ScopeSummary::kQueueHead)). Kept
  // with no status, which the keeper after the command adds when it renews
  // the summary (GraphCache::renewBeside); nothing is written when no
  // summary can be derived (ScopeSummary::derive). Never throws.
  void keepChosen(const GraphStore::Session& session, const KeptState::Prefix& read, const Graph& graph,
                  const std::string& scope, const Board& open) const;

  // The journal whose summary a write of this process kept without a
  // status (the last one), for the settling after the answer
  // (GraphCache::settleBeside); absent when none. Thread-safe.
  static std::optional<GraphStore> unsettled();

 private:
  const Workspace& workspace_;
  const KeptState& kept_;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_SUMMARY_ROAD_H_
