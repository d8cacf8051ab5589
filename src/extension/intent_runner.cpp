/*
 * Carries the intents' reads and changes to a Workspace on the shared folder, or on the demo
 * folder inside it. A change without a scope goes through the workspace's own perform; one with a
 * scope runs in a journal session opened here, which reads the graph, runs the body, appends the
 * events and refreshes the focus. The quick operations try a summary first and need a kept state
 * in GraphCache. Errors reach callers as IntentFailure, except that name lookups and rhythm() fall
 * back to an absent name or the standard rhythm.
 */
#include "extension/intent_runner.h"

#include <utility>

#include "extension/board_name.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "platform/bundle.h"
#include "platform/change_notice.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"
#include "platform/widget_host.h"
#include "workspace/focus_task.h"
#include "workspace/shared_folder.h"

namespace ovra {
namespace {


std::optional<std::string> appGroupID() {
  return SharedFolder::appGroupID(Bundle::fromEnvironment());
}

// The focus follows the current board, not the scope. Called still under the
// lock with the graph as the batch left it, so nothing here can fail once the
// batch is in.
void refreshFocus(const OvraGraph& graph, const Workspace& workspace, const OpenFolder& folder) {
  const GraphID current = workspace.current(graph, folder);
  FocusTask::refresh(graph.board(current), current.rawValue(), folder);
}

}  // namespace

Workspace IntentRunner::workspace() {
  try {
    // The sample lies in the shared root, which must then pass the folder
    // rule as well: whoever may write the root could swap the sample out.
    // The folder is opened and checked once here, for every operation of
    // the command.
    const std::string root = SharedFolder::url(appGroupID());
    std::string folder = root;
    Workspace::Options options;
    try {
      OpenFolder checked = SharedFolder::openChecked(root);
      if (SharedFolder::isDemo(checked)) {
        options.inSharedRoot = true;
        // Set before the demo folder is opened: if that open fails, the Workspace still points at
        // the demo folder and not at the root's own data.
        folder = joinPath(root, SharedFolder::demoFolderName);
        options.opened = SharedFolder::openChecked(checked, std::string(SharedFolder::demoFolderName));
      } else {
        options.opened = std::move(checked);
      }
    } catch (const OvraCoreError&) {
      // Each operation opens the folder again and reports why it cannot.
    }
    return Workspace(std::move(folder), std::move(options));
  } catch (const FileError&) {
    throw IntentFailure::noStorage();
  }
}

// Accepts any node and not just boards, since a scope may also be a space or "workspace". The
// error becomes boardGone for the user in each case.
GraphID IntentRunner::checked(const std::string& id, const OvraGraph& graph) {
  GraphID node(id);
  if (!graph.graph().node(node)) throw OvraCoreError::unknownBoard(id);
  return node;
}

void IntentRunner::run(const Action& action, const Scope& scope, const Workspace& workspace) {
  if (!scope) {
    workspace.perform(action);
    return;
  }
  // Creates the journal and brings it up to the base markup when needed.
  workspace.load();
  // One opened folder serves both the journal and the focus refresh, so the two act on the same
  // place.
  const OpenFolder folder = workspace.openFolder();
  const GraphStore journal = workspace.journal(folder);
  try {
    // The session lives to the end of the try block. Reading, appending and the focus refresh must
    // stay inside it, so that the board the body checks is the one its batch is added to.
    GraphStore::Session session = journal.openSession();
    Graph graph = GraphCache::shared().graph(session);
    const OvraGraph loaded(graph);
    const GraphID id = checked(*scope, loaded);
    Board board = loaded.board(id);
    const std::vector<JournalEvent> events = action(board);
    // The body edits `board`, not the graph; its events and the board's end state are translated
    // into graph changes here.
    const std::vector<GraphChange> changes = loaded.changes(events, id, board, std::nullopt);
    // graph.perform() applies the changes in memory and also yields the events to append, so it
    // must come before the refresh, which reads the changed graph. With no changes nothing is
    // appended, but the focus is still refreshed.
    if (!changes.empty()) session.append(graph.perform(changes, currentDate()).events);
    refreshFocus(OvraGraph(std::move(graph)), workspace, folder);
  } catch (const GraphError& error) {
    // perform() converts OvraCoreError only, so a graph error has to become one before it leaves.
    throw Workspace::coreError(error);
  }
}

Board IntentRunner::board(const Scope& scope) { return board(scope, workspace()); }

Board IntentRunner::board(const Scope& scope, const Workspace& place) {
  try {
    const OvraGraph graph = place.load();
    return graph.board(scope ? checked(*scope, graph) : place.current(graph));
  } catch (const OvraCoreError& error) {
    throw IntentFailure(error);
  }
}

Board IntentRunner::boardInProgress(const Scope& scope) {
  // The summary's board holds the tasks in progress whole, the queue only
  // in part.
  const Workspace place = workspace();
  if (!scope) {
    // A missing kept state or summary is no failure here: control falls through to the whole load
    // at the end, with the same Workspace.
    if (const KeptState* kept = GraphCache::shared().keptIn()) {
      if (std::optional<ScopeSummary> summary = SummaryRoad(place, *kept).read()) {
        return std::move(summary->board);
      }
    }
  }
  return board(scope, place);
}

std::optional<ScopeSummary> IntentRunner::performQuickly(const Scope& scope, const SummaryRoad::Action& action) {
  // Tested before workspace() is called, so that a call which cannot take the quick road opens no
  // folder. The overload repeats the test because it is also called directly.
  if (scope || GraphCache::shared().keptIn() == nullptr) return std::nullopt;
  return performQuickly(scope, action, workspace());
}

std::optional<ScopeSummary> IntentRunner::performQuickly(const Scope& scope, const SummaryRoad::Action& action,
                                                         const Workspace& place) {
  const KeptState* kept = GraphCache::shared().keptIn();
  if (scope || kept == nullptr) return std::nullopt;
  std::optional<ScopeSummary> summary;
  try {
    summary = SummaryRoad(place, *kept).perform(action, currentDate());
  } catch (const OvraCoreError& error) {
    throw IntentFailure(error);
  }
  // An absent summary means that nothing was done, and the caller may still take the whole road
  // through perform(), which makes its own announcement.
  if (summary) announceChange();
  return summary;
}

std::optional<std::string> IntentRunner::targetName(const ScopeSummary& summary) {
  try {
    return targetName(OvraGraph(summary.graph), GraphID(summary.scope));
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

void IntentRunner::announceChange() {
  ChangeNotice::post(SharedFolder::changedNotification(appGroupID()));
  WidgetHost::reloadAllTimelines();
}

std::optional<std::string> IntentRunner::targetName(const OvraGraph& graph, const GraphID& scope) {
  const GraphID target = graph.defaultTarget(scope);
  const std::optional<BoardInfo> entry = graph.catalog(target.rawValue()).board(target.rawValue());
  if (!entry) return std::nullopt;
  return BoardName::string(*entry);
}

std::optional<std::string> IntentRunner::targetName(const Scope& scope) {
  try {
    return targetName(scope, workspace());
  } catch (const IntentFailure&) {
    // workspace() throws IntentFailure and not OvraCoreError, hence this catch; errors from
    // loading are already handled in the overload.
    return std::nullopt;
  }
}

std::optional<std::string> IntentRunner::targetName(const Scope& scope, const Workspace& place) {
  try {
    const OvraGraph graph = place.load();
    return targetName(graph, scope ? GraphID(*scope) : place.current(graph));
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

void IntentRunner::select(const std::string& board) {
  // Stands outside the try, since workspace() already throws IntentFailure.
  const Workspace place = workspace();
  try {
    place.select(board);
  } catch (const OvraCoreError& error) {
    throw IntentFailure(error);
  }
  announceChange();
}

Rhythm IntentRunner::rhythm() {
  try {
    // Reads from the shared root itself, even while workspace() works in the demo folder. Finding
    // the root and checking it can fail with different error types, so both are caught and give
    // the standard rhythm.
    return Rhythm::load(SharedFolder::openChecked(SharedFolder::url(appGroupID())));
  } catch (const FileError&) {
    return Rhythm::standard();
  } catch (const OvraCoreError&) {
    return Rhythm::standard();
  }
}

}  // namespace ovra
