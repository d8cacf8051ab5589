// IntentRunner: the one road of every intent that reads or changes the
// workspace. It finds the application group's data folder, opens the
// Workspace there, builds the Board of the requested scope, lets the intent's
// body change it, appends the body's events as one batch, refreshes the focus
// task and announces the change to other processes. It holds no state.
//
// A scope is an optional identifier: a board, a space ("space:" and the key)
// or "workspace" (all boards); absent means the workspace's current board.
//
// A body receives the Board to change and returns the JournalEvents it applied
// (in order), either alone or as a std::pair with a result for the intent's
// dialog. It may throw OvraCoreError only.
//
// Every throwing operation here throws IntentFailure only: a missing data
// folder is noStorage, and each OvraCoreError is converted where it leaves the
// runner. Nothing is announced after a failure.
//
// Concurrency: a board action on a scope runs, from reading the journal to
// appending its batch and refreshing the focus, under the journal's exclusive
// lock, as the workspace's own board action does; so a work-in-progress
// check holds across processes. A body runs under that lock and must not open
// the workspace itself.
#ifndef OVRA_EXTENSION_INTENT_RUNNER_H_
#define OVRA_EXTENSION_INTENT_RUNNER_H_

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/journal_event.h"
#include "board/rhythm.h"
#include "extension/intent_failure.h"
#include "graph/graph_id.h"
#include "model/ovra_core_error.h"
#include "model/ovra_graph.h"
#include "workspace/scope_summary.h"
#include "workspace/summary_road.h"
#include "workspace/workspace.h"

namespace ovra {

struct IntentRunner {
  IntentRunner() = delete;

  using Scope = std::optional<std::string>;

  // Each call below works in `place` when given: the workspace() an intent
  // made once for all of its steps (the quick road, the whole road after it,
  // the answer's names), so that a command opens and checks its folder, and
  // walks the way to it, once. Without it, in a workspace() of its own.

  // Runs `body` on the scope's board and appends what it did; then announces
  // the change (also when the body returned no events). Returns the body's
  // result, if it has one.
  template <typename Body>
  static auto perform(const Scope& scope, Body&& body);
  template <typename Body>
  static auto perform(const Scope& scope, Body&& body, const Workspace& place);

  // The scope's board, read only; nothing is written or announced.
  static Board board(const Scope& scope);
  static Board board(const Scope& scope, const Workspace& place);
  // The same as far as its active and waiting tasks go: for the current
  // scope, from its summary when the quick road (summary_road.h) holds; else
  // board(scope). Throws as board().
  static Board boardInProgress(const Scope& scope);

  // Runs `action` by the quick road (summary_road.h) on the current scope
  // and announces the change, as perform() would; returns the summary it went
  // by, or absent, with nothing done or announced, for another scope or when
  // the road or the action does not hold. Throws IntentFailure.
  static std::optional<ScopeSummary> performQuickly(const Scope& scope, const SummaryRoad::Action& action);
  static std::optional<ScopeSummary> performQuickly(const Scope& scope, const SummaryRoad::Action& action,
                                                    const Workspace& place);

  // Posts the change notice named by the application group (the widget
  // hosts' cue to reload their timelines). Never fails.
  static void announceChange();

  // The display name of the board that receives new tasks for the scope (for
  // an absent scope, of the current board); absent when it cannot be found.
  // Never fails.
  static std::optional<std::string> targetName(const Scope& scope);
  static std::optional<std::string> targetName(const Scope& scope, const Workspace& place);
  // The same for the scope of a summary, read from it.
  static std::optional<std::string> targetName(const ScopeSummary& summary);

  // Makes the board, space or "workspace" current, refreshes the focus for
  // it and announces the change.
  static void select(const std::string& board);

  // The rhythm settings of the shared root; the standard ones when there is
  // no root or no readable file. Never fails.
  static Rhythm rhythm();

  // The Workspace of the application group's data folder; noStorage when the
  // folder can be neither found nor created.
  static Workspace workspace();

 private:
  using Action = std::function<std::vector<JournalEvent>(Board&)>;

  // The body's road: on the workspace's current board without a scope, else
  // on the scope's board under the journal's lock. Throws OvraCoreError.
  static void run(const Action& action, const Scope& scope, const Workspace& workspace);
  // The identifier when it names a node of the graph; else unknownBoard.
  static GraphID checked(const std::string& id, const OvraGraph& graph);
  // The display name of the default target of `scope` in `graph`; absent
  // when the catalogue has no entry for it.
  static std::optional<std::string> targetName(const OvraGraph& graph, const GraphID& scope);

  template <typename Body>
  static auto runBody(Body& body, const Scope& scope, const Workspace& workspace);
};

template <typename Body>
auto IntentRunner::runBody(Body& body, const Scope& scope, const Workspace& workspace) {
  using Outcome = std::remove_cvref_t<std::invoke_result_t<Body&, Board&>>;
  if constexpr (std::is_same_v<Outcome, std::vector<JournalEvent>>) {
    run([&](Board& board) { return body(board); }, scope, workspace);
  } else {
    std::optional<typename Outcome::second_type> result;
    run(
        [&](Board& board) {
          Outcome outcome = body(board);
          result.emplace(std::move(outcome.second));
          return std::move(outcome.first);
        },
        scope, workspace);
    return std::move(*result);
  }
}

template <typename Body>
auto IntentRunner::perform(const Scope& scope, Body&& body) {
  return perform(scope, std::forward<Body>(body), workspace());
}

template <typename Body>
auto IntentRunner::perform(const Scope& scope, Body&& body, const Workspace& place) {
  try {
    if constexpr (std::is_void_v<decltype(runBody(body, scope, place))>) {
      runBody(body, scope, place);
      announceChange();
    } else {
      auto result = runBody(body, scope, place);
      announceChange();
      return result;
    }
  } catch (const OvraCoreError& error) {
    throw IntentFailure(error);
  }
}

}  // namespace ovra

#endif  // OVRA_EXTENSION_INTENT_RUNNER_H_
