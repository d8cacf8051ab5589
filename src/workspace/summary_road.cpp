#include "workspace/summary_road.h"

#include <mutex>
#include <utility>
#include <vector>

#include "board/flow_translator.h"
#include "graph/graph_error.h"
#include "graph/journal_reader.h"
#include "model/ovra_graph.h"
#include "platform/sha256.h"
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

std::optional<Found> find(const Workspace& workspace, const KeptState& kept, const GraphStore& journal) {
  std::optional<KeptState::Beside> beside = kept.readBeside(journal.fileURL(), ScopeSummary::kName);
  if (!beside) return std::nullopt;
  std::optional<ScopeSummary> summary = ScopeSummary::decode(beside->form);
  if (!summary || workspace.chosenScope() != summary->scope) return std::nullopt;
  return Found{std::move(beside->prefix), std::move(beside->form), std::move(*summary)};
}

}  // namespace

SummaryRoad::SummaryRoad(const Workspace& workspace, const KeptState& kept)
    : workspace_(workspace), kept_(kept) {}

std::optional<ScopeSummary> SummaryRoad::read() const {
  try {
    const GraphStore journal = workspace_.journal();
    std::optional<Found> found = find(workspace_, kept_, journal);
    if (!found) return std::nullopt;
    std::optional<JournalReader::SharedFile> file = JournalReader::open(journal);
    if (!file || !KeptState::holdsExactly(found->prefix, journal.env(), file->fd.get())) {
      return std::nullopt;
    }
    return std::move(found->summary);
  } catch (const OvraCoreError&) {
    return std::nullopt;
  } catch (const GraphError&) {
    return std::nullopt;
  }
}

std::optional<ScopeSummary> SummaryRoad::add(std::string_view title, Date at) const {
  std::optional<GraphStore> journal;
  std::optional<Found> found;
  std::optional<GraphStore::Session> session;
  try {
    journal.emplace(workspace_.journal());
    found = find(workspace_, kept_, *journal);
    if (!found) return std::nullopt;
    session.emplace(journal->openSession());
  } catch (const OvraCoreError&) {
    return std::nullopt;
  } catch (const GraphError&) {
    return std::nullopt;
  }
  Env& env = journal->env();
  if (!KeptState::holdsExactly(found->prefix, env, session->descriptor())) return std::nullopt;

  const ScopeSummary& summary = found->summary;
  const GraphID scope(summary.scope);
  const OvraGraph part(summary.graph);
  Board board = summary.board;
  const std::vector<JournalEvent> events{board.add(title, {}, std::nullopt, at)};
  const std::vector<GraphChange> changes = part.changes(events, scope, board, part.defaultTarget(scope));
  Graph working = summary.graph;
  std::vector<GraphEvent> appended;
  try {
    appended = working.perform(changes, at).events;
    session->append(appended);
  } catch (const GraphError& error) {
    throw Workspace::coreError(error);
  }

  // The journal now holds the summary's bytes and the appended lines, and
  // the summary holds for it as it did before: what was added is a queue
  // task, of which the summary keeps nothing.
  const std::string bytes = GraphStore::lines(appended);
  KeptState::Prefix prefix = std::move(found->prefix);
  prefix.offset += bytes.size();
  prefix.lines += static_cast<std::int64_t>(appended.size());
  prefix.status.reset();
  prefix.pieces.push_back(KeptState::Piece{prefix.offset, SHA256::hash(bytes)});
  FileStatus status;
  if (env.fstat(session->descriptor(), status).ok() && status.size == prefix.offset &&
      kept_.writeBeside(journal->fileURL(), ScopeSummary::kName,
                        KeptState::Beside{std::move(prefix), std::move(found->form)})) {
    Unsettled& unsettled = unsettledJournal();
    std::lock_guard<std::mutex> guard(unsettled.lock);
    unsettled.store = *journal;
  }
  session.reset();
  // As after every board action, once the journal's lock is released.
  FocusTask::refresh(board, summary.scope, workspace_.folder());
  return std::move(found->summary);
}

std::optional<GraphStore> SummaryRoad::unsettled() {
  Unsettled& unsettled = unsettledJournal();
  std::lock_guard<std::mutex> guard(unsettled.lock);
  return unsettled.store;
}

}  // namespace ovra
