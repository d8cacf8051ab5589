// SummaryRoad: the quick road of the commands that need only the current
// scope (scope_summary.h): telling what is in progress and adding a task to
// the queue cost what they read and write, not what the journal holds.
//
// The summary is read from beside the journal's kept state (KeptState::
// readBeside) and used only while the journal holds exactly the bytes it was
// made from (KeptState::holdsExactly, under the journal's lock) and the
// workspace still chooses its scope; anything else reads as "not on this
// road", and the caller takes the whole graph's road, which gives the same
// answer. An addition runs under the journal's exclusive lock, as a board
// action of the workspace does: it is translated, checked and performed on
// the summary's catalogue part, appended in one write, and the summary is
// kept beside again for the journal as it now stands (the digest of the
// appended bytes added to its pieces; no status: the journal's status is
// proof only once settled, which unsettled() leaves to a later process).
// Then "focus.json" is refreshed from the summary's board.
//
// Errors: add() throws OvraCoreError as Workspace::perform(body) does; read()
// never fails. Neither writes anything when it is not on this road.
#ifndef OVRA_WORKSPACE_SUMMARY_ROAD_H_
#define OVRA_WORKSPACE_SUMMARY_ROAD_H_

#include <optional>
#include <string_view>

#include "graph/graph_store.h"
#include "graph/kept_state.h"
#include "workspace/scope_summary.h"
#include "workspace/workspace.h"

namespace ovra {

class SummaryRoad {
 public:
  // Both must outlive the road.
  SummaryRoad(const Workspace& workspace, const KeptState& kept);

  // The summary of the current scope when this road holds; else absent.
  std::optional<ScopeSummary> read() const;

  // Adds a task titled `title` to the queue of the current scope's default
  // target at `at`; returns the summary it went by, or absent (nothing done)
  // when this road does not hold.
  std::optional<ScopeSummary> add(std::string_view title, Date at) const;

  // The journal whose summary an add() of this process kept without a
  // status (the last one), for the settling after the answer
  // (GraphCache::settleBeside); absent when none. Thread-safe.
  static std::optional<GraphStore> unsettled();

 private:
  const Workspace& workspace_;
  const KeptState& kept_;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_SUMMARY_ROAD_H_
