#include "workspace/summary_road.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "board/flow_translator.h"
#include "graph/graph_error.h"
#include "journal/journal_reader.h"
#include "model/ovra_graph.h"
#include "platform/keyed_hash.h"
#include "workspace/focus_task.h"

namespace ovra {
namespace {

struct Unsettled {
  std::mutex lock;
  std::optional<GraphStore> store;
};

Unsettled& unsettledJournal() {
  static Unsettled unsettled;
  return unsettled;
}

// The summary kept beside `journal` for the scope the workspace chooses,
// with what it reflects of the journal; not yet checked against the journal.
struct Found {
  KeptState::Prefix prefix;
  std::string form;
  ScopeSummary summary;
};

std::optional<Found> find(const Workspace& workspace, const KeptState& kept, const OpenFolder& folder,
                          const GraphStore& journal) {
  std::optional<KeptState::Beside> beside = kept.readBeside(journal.fileURL(), ScopeSummary::kName);
  if (!beside) return std::nullopt;
  std::optional<ScopeSummary> summary = ScopeSummary::decode(beside->form);
  if (!summary || workspace.chosenScope(folder) != summary->scope) return std::nullopt;
  return Found{std::move(beside->prefix), std::move(beside->form), std::move(*summary)};
}

// Keeps `after` beside the session's journal for the journal as the
// session's append of `appended` left it, `prefix` being what it held
// before: one piece more, for the appended bytes, and no status, which the
// detached work settles (unsettled()).
void keepGrown(const KeptState& kept, const GraphStore::Session& session, KeptState::Prefix prefix,
               const ScopeSummary& after, const std::vector<GraphEvent>& appended) {
  const GraphStore& journal = session.store();
  const std::string bytes = GraphStore::lines(appended);
  prefix.offset += bytes.size();
  prefix.lines += static_cast<std::int64_t>(appended.size());
  prefix.status.reset();
  prefix.pieces.push_back(KeptState::Piece{prefix.offset, KeyedHash::hash(prefix.key, bytes)});
  FileStatus status;
  try {
    if (journal.env().fstat(session.descriptor(), status).ok() && status.size == prefix.offset &&
        kept.writeBeside(journal.fileURL(), ScopeSummary::kName,
                         KeptState::Beside{std::move(prefix), after.encode()})) {
      Unsettled& unsettled = unsettledJournal();
      std::lock_guard<std::mutex> guard(unsettled.lock);
      unsettled.store = journal;
    }
  } catch (const GraphError&) {
    // Not kept: the appended lines stand, and the next command reads them.
  }
}

// Keeps the summary beside again for the journal as the action `found` was
// taken for left it: grown by the `appended` events, with `graph` and `board`
// as the action left the summary's.
void keepAfter(const KeptState& kept, const GraphStore::Session& session, const Found& found, Graph graph,
               const Board& board, const std::vector<GraphEvent>& appended) {
  // The head of the queue stays a head, and holds nothing the action put
  // behind it: an addition is left out (the cut counts it), for the board's
  // own addition types its task less fully than the journal does.
  const ScopeSummary& before = found.summary;
  const ScopeSummary after{before.scope, std::move(graph),
                           board.openPart(static_cast<std::size_t>(before.board.countHeld(Stage::queue)))};
  keepGrown(kept, session, found.prefix, after, appended);
}

// The summary `found` as it holds for the journal open at `fd` under its
// lock, or absent. A writer keeps the summary of the journal as it leaves it
// before it releases the lock: when the one read before the lock was
// outrun by another command's append meanwhile, the one that command kept
// is read again, so that commands started together do not push each other
// onto the whole road.
std::optional<Found> holding(std::optional<Found> found, const Workspace& workspace, const KeptState& kept,
                             const OpenFolder& folder, const GraphStore& journal, int fd) {
  if (KeptState::holdsExactly(found->prefix, journal.env(), fd)) return found;
  found = find(workspace, kept, folder, journal);
  if (found && KeptState::holdsExactly(found->prefix, journal.env(), fd)) return found;
  return std::nullopt;
}

}  // namespace

SummaryRoad::SummaryRoad(const Workspace& workspace, const KeptState& kept)
    : workspace_(workspace), kept_(kept) {}

std::optional<ScopeSummary> SummaryRoad::read() const {
  try {
    const OpenFolder folder = workspace_.openFolder();
    const GraphStore journal = workspace_.journal(folder);
    std::optional<Found> found = find(workspace_, kept_, folder, journal);
    if (!found) return std::nullopt;
    std::optional<JournalReader::SharedFile> file = JournalReader::open(journal);
    if (!file) return std::nullopt;
    found = holding(std::move(found), workspace_, kept_, folder, journal, file->fd.get());
    if (!found) return std::nullopt;
    return std::move(found->summary);
  } catch (const OvraCoreError&) {
    return std::nullopt;
  } catch (const GraphError&) {
    return std::nullopt;
  }
}

std::optional<ScopeSummary> SummaryRoad::perform(const Action& action, Date at) const {
  std::optional<OpenFolder> folder;
  std::optional<GraphStore> journal;
  std::optional<Found> found;
  std::optional<GraphStore::Session> session;
  try {
    folder.emplace(workspace_.openFolder());
    journal.emplace(workspace_.journal(*folder));
    found = find(workspace_, kept_, *folder, *journal);
    if (!found) return std::nullopt;
    // A missing journal is the whole road's to create, from the workspace's
    // older files when there are any.
    std::optional<GraphStore::Session> existing = journal->openExistingSession();
    if (!existing) return std::nullopt;
    session.emplace(std::move(*existing));
  } catch (const OvraCoreError&) {
    return std::nullopt;
  } catch (const GraphError&) {
    return std::nullopt;
  }
  found = holding(std::move(found), workspace_, kept_, *folder, *journal, session->descriptor());
  if (!found) return std::nullopt;

  const ScopeSummary& summary = found->summary;
  Board acted = summary.board;
  const std::optional<std::vector<JournalEvent>> events = action(acted, summary);
  if (!events) return std::nullopt;
  // The board as the next process reads it back from the journal: every
  // event at the batch's moment, to whole milliseconds.
  Board board = summary.board;
  for (const JournalEvent& event : *events) board.apply(JournalEvent(GraphEvent::roundToMilliseconds(at), event.change));
  if (!events->empty()) {
    const GraphID scope(summary.scope);
    const OvraGraph part(summary.graph);
    const std::vector<GraphChange> changes = part.changes(*events, scope, board, part.defaultTarget(scope));
    Graph working = summary.graph;
    std::vector<GraphEvent> appended;
    try {
      appended = working.perform(changes, at).events;
      session->append(appended);
    } catch (const GraphError& error) {
      throw Workspace::coreError(error);
    }
    keepAfter(kept_, *session, *found, std::move(working), board, appended);
  }
  session.reset();
  // As after every board action, once the journal's lock is released.
  FocusTask::refresh(board, summary.scope, *folder);
  return std::move(found->summary);
}

void SummaryRoad::keepAfterWholeRoad(const GraphStore::Session& session, const KeptState::Prefix& before,
                                     const Graph& graph, const std::string& scope, Board open,
                                     const std::vector<JournalEvent>& events,
                                     const std::vector<GraphEvent>& appended, Date at) const {
  if (appended.empty()) return;
  // Additions and moves of the tasks the open part holds are what the quick
  // commands make, and what applying them to the open part shows as the
  // journal read back does. A task the action added is typed only as the
  // board types an addition (less fully than the journal reads it back), so
  // it must stay out of the summary: behind the queue's head, never moved.
  std::vector<UUID> added;
  for (const JournalEvent& event : events) {
    if (const auto* addition = event.change.as<Change::Added>()) {
      added.push_back(addition->id);
    } else if (const auto* move = event.change.as<Change::Moved>()) {
      if (std::find(added.begin(), added.end(), move->id) != added.end() || !open.items().contains(move->id)) return;
    } else {
      return;
    }
  }
  const std::int64_t head = open.countHeld(Stage::queue);
  for (const JournalEvent& event : events) open.apply(JournalEvent(GraphEvent::roundToMilliseconds(at), event.change));
  const std::optional<ScopeSummary> summary =
      ScopeSummary::derive(graph, scope, open.openPart(static_cast<std::size_t>(head)));
  if (summary) keepGrown(kept_, session, before, *summary, appended);
}

void SummaryRoad::keepChosen(const GraphStore::Session& session, const KeptState::Prefix& read, const Graph& graph,
                             const std::string& scope, const Board& open) const {
  const std::optional<ScopeSummary> summary = ScopeSummary::derive(graph, scope, open);
  try {
    if (summary) {
      kept_.writeBeside(session.store().fileURL(), ScopeSummary::kName, KeptState::Beside{read, summary->encode()});
    }
  } catch (const GraphError&) {
    // Not kept: the choice stands, and the next command takes the whole road.
  }
}

std::optional<GraphStore> SummaryRoad::unsettled() {
  Unsettled& unsettled = unsettledJournal();
  std::lock_guard<std::mutex> guard(unsettled.lock);
  return unsettled.store;
}

}  // namespace ovra
