#include "workspace/scope_summary.h"

#include <array>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/board_codec.h"
#include "board/flow_metrics.h"
#include "board/flow_projection.h"
#include "board/flow_translator.h"
#include "board/ovra_graph_board.h"
#include "board/queue_pick.h"
#include "graph/graph_error.h"
#include "journal/binary_form.h"
#include "journal/graph_codec.h"
#include "model/board_catalog.h"
#include "model/markup.h"
#include "model/ovra_core_error.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "model/task_date.h"
#include "model/type_set.h"
#include "platform/calendar.h"
#include "workspace/focus_task.h"

namespace ovra {
namespace {

// The roles of the nodes the catalogue, the scopes and the translation of an
// action read; everything else a workspace holds many of stays out.
constexpr std::array<std::string_view, 6> kCatalogueRoles = {Role::workspace, Role::space, Role::board,
                                                              Role::project,   Role::person, Role::group};

// The catalogue part of `graph` for `board` (an open part): its history
// replayed for the types, their relations, the nodes of the catalogue roles,
// the board's tasks and the edges between any of these, in the order they
// were made (which sets every list's order).
Graph cataloguePart(const Graph& graph, const Board& board) {
  const OvraGraph whole(graph);
  std::unordered_set<GraphID, GraphIDHash> nodes;
  for (const Node* type : graph.typeNodes()) nodes.insert(type->id);
  for (std::string_view role : kCatalogueRoles) {
    for (const Node& node : whole.nodes(role)) nodes.insert(node.id);
  }
  for (const auto& entry : board.items()) nodes.insert(GraphID(entry.first));
  std::vector<GraphEvent> kept;
  for (const GraphEvent& event : graph.events()) {
    const GraphID& subject = event.change().subject();
    if (event.change().isEdgeChange()) {
      const Edge* edge = graph.edges().find(subject);
      if (edge == nullptr || !nodes.contains(edge->from) || !nodes.contains(edge->to)) continue;
    } else if (!nodes.contains(subject)) {
      continue;
    }
    kept.push_back(event);
  }
  return Graph(std::move(kept));
}

// Whether two plans are the same but for the identifiers of the edges they
// create (fresh random ones on each call).
bool samePlan(const std::vector<GraphChange>& a, const std::vector<GraphChange>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto* edge = a[i].as<GraphChange::EdgeCreated>();
    const auto* other = b[i].as<GraphChange::EdgeCreated>();
    if (edge != nullptr && other != nullptr) {
      if (!(GraphChange::edgeCreated(edge->id, other->type, other->from, other->to, other->values) == a[i])) {
        return false;
      }
    } else if (!(a[i] == b[i])) {
      return false;
    }
  }
  return true;
}

using Action = std::function<std::vector<JournalEvent>(Board&)>;

// Whether an addition made on one board is the one made on the other: the
// same but for the fresh identifier of the task.
bool sameBut(const JournalEvent& a, const JournalEvent& b) {
  const auto* added = a.change.as<Change::Added>();
  const auto* other = b.change.as<Change::Added>();
  if (added == nullptr || other == nullptr) return a == b;
  Change::Added same = *other;
  same.id = added->id;
  return a.at == b.at && *added == same;
}

// Whether `action` fails alike on the whole board and on the summary's, or
// does the same there and then plans alike and passes its checks on the whole
// graph and on the catalogue part.
bool actsAlike(const Graph& graph, const Board& board, const ScopeSummary& summary, const Action& action) {
  const GraphID scope(summary.scope);
  Board whole = board;
  Board part = summary.board;
  std::vector<JournalEvent> onWhole;
  std::optional<OvraCoreError> refused;
  try {
    onWhole = action(whole);
  } catch (const OvraCoreError& error) {
    refused = error;
  }
  std::vector<JournalEvent> events;
  try {
    events = action(part);
  } catch (const OvraCoreError& error) {
    return refused && *refused == error;
  }
  if (refused || events.size() != onWhole.size()) return false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!sameBut(events[i], onWhole[i])) return false;
  }
  // The events made on the summary, as the road will append them, applied
  // to the whole board in place of its own (unless they are its own: a copy
  // of a large board is the dearest step of the check).
  if (events != onWhole) {
    whole = board;
    for (const JournalEvent& event : events) whole.apply(event);
  }
  const std::vector<GraphChange> planned = OvraGraph(graph).changes(events, scope, whole, std::nullopt);
  const std::vector<GraphChange> plannedOnPart =
      OvraGraph(summary.graph).changes(events, scope, part, std::nullopt);
  if (!samePlan(planned, plannedOnPart)) return false;
  // Both batches must pass their checks (a failure throws, and no summary
  // is made).
  const Date at = events.empty() ? 0 : events.front().at;
  Graph wholeCopy = graph;
  Graph partCopy = summary.graph;
  wholeCopy.perform(planned, at);
  partCopy.perform(plannedOnPart, at);
  return true;
}

// Whether the tasks `board` holds start as a replay of `graph` starts them:
// none stores a start ("_startedAt") that the replay would put in place of
// the start the board holds, or would take when the task leaves the queue
// (where the board's own move takes the move's moment). A stored start that
// does not read as a moment is taken for one the replay would take.
bool startsAsReplayed(const Graph& graph, const Board& board) {
  for (const auto& [id, item] : board.items()) {
    const Node* node = graph.nodes().find(GraphID(id));
    const JSONValue* value = node == nullptr ? nullptr : node->values.get(Markup::System::startedAt);
    if (value == nullptr) continue;
    const std::optional<Date> stored = value->string() ? TaskDate::moment(*value->string()) : std::nullopt;
    if (!stored || !item.startedAt || FlowProjection::takesStoredStart(*item.startedAt, *stored)) return false;
  }
  return true;
}

// Whether `summary` answers as `graph`, whose scope board is `board`, does
// for its scope (see the header).
bool answersAlike(const Graph& graph, const Board& board, const ScopeSummary& summary) {
  const OvraGraph whole(graph);
  const OvraGraph part(summary.graph);
  const GraphID scope(summary.scope);
  const GraphID target = whole.defaultTarget(scope);
  if (!(part.defaultTarget(scope) == target) ||
      whole.catalog(target.rawValue()).board(target.rawValue()) !=
          part.catalog(target.rawValue()).board(target.rawValue()) ||
      whole.catalog(summary.scope) != part.catalog(summary.scope)) {
    return false;
  }
  // What the board widget shows beyond the tasks in progress: the queue's
  // length, its first rows (those the head holds) and the cycle times of the
  // finished tasks.
  const Date now = currentDate();
  const FlowMetrics metrics(board, now, Calendar::current());
  const FlowMetrics metricsOnPart(summary.board, now, Calendar::current());
  const std::vector<Item> head = summary.board.items(Stage::queue);
  if (board.count(Stage::queue) != summary.board.count(Stage::queue) ||
      board.items(Stage::queue, head.size()) != head || metrics.finishedCount() != metricsOnPart.finishedCount() ||
      metrics.cycleTimes() != metricsOnPart.cycleTimes()) {
    return false;
  }
  const std::optional<FocusTask> focus = FocusTask::resolve(board, summary.scope, std::nullopt);
  const QueuePick pick = board.nextPick();
  const QueuePick pickOnPart = summary.board.nextPick();
  if (board.types != summary.board.types || board.defaultType != summary.board.defaultType ||
      board.items(Stage::active) != summary.board.items(Stage::active) ||
      board.items(Stage::waiting) != summary.board.items(Stage::waiting) ||
      focus != FocusTask::resolve(summary.board, summary.scope, std::nullopt) ||
      ((pickOnPart.as<QueuePick::Task>() != nullptr || summary.wholeQueue()) && pick != pickOnPart)) {
    return false;
  }
  std::vector<Action> probes{[&](Board& on) { return std::vector<JournalEvent>{on.add("probe", {}, std::nullopt, now)}; }};
  if (const auto* task = pickOnPart.as<QueuePick::Task>()) {
    probes.push_back([&, id = task->item.id](Board& on) {
      return std::vector<JournalEvent>{on.move(id, Stage::active, std::nullopt, now)};
    });
  }
  if (focus) {
    probes.push_back([&, id = focus->id](Board& on) {
      return std::vector<JournalEvent>{on.move(id, Stage::done, std::nullopt, now)};
    });
  }
  for (const Action& probe : probes) {
    if (!actsAlike(graph, board, summary, probe)) return false;
  }
  return true;
}

// Whether a summary of `graph` for `scope` may be made at all: no upgrade
// or seed would be appended first, and the scope names a node.
bool derivable(const Graph& graph, const std::string& scope) {
  return Markup::upgrade(graph).empty() && Markup::seed(graph).empty() && graph.node(GraphID(scope));
}

// The summary of `graph` for `scope` with `open` as its board, checked as the
// next command will read it against `oracle`, the scope's board as known.
std::optional<ScopeSummary> checkedSummary(const Graph& graph, const std::string& scope, Board open,
                                           const Board& oracle) {
  Graph part = cataloguePart(graph, open);
  const ScopeSummary made{scope, std::move(part), std::move(open)};
  std::optional<ScopeSummary> read = ScopeSummary::decode(made.encode());
  if (!read || !startsAsReplayed(graph, read->board) || !answersAlike(graph, oracle, *read)) return std::nullopt;
  return read;
}

}  // namespace

std::optional<ScopeSummary> ScopeSummary::derive(const Graph& graph, const std::string& chosen) {
  try {
    if (!derivable(graph, chosen)) return std::nullopt;
    const Board whole = OvraGraph(graph).board(GraphID(chosen));
    return checkedSummary(graph, chosen, whole.openPart(kQueueHead), whole);
  } catch (const GraphError&) {
    return std::nullopt;
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

std::optional<ScopeSummary> ScopeSummary::derive(const Graph& graph, const std::string& chosen, const Board& open) {
  try {
    if (!derivable(graph, chosen) || open.countHeld(Stage::queue) > static_cast<std::int64_t>(kQueueHead)) {
      return std::nullopt;
    }
    return checkedSummary(graph, chosen, open, open);
  } catch (const GraphError&) {
    return std::nullopt;
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

std::string ScopeSummary::encode() const {
  std::string graphForm;
  GraphCodec::encode(graph, graphForm);
  std::string boardForm;
  BoardCodec::encode(board, boardForm);
  std::string out;
  BinaryWriter writer(out);
  writer.text(scope);
  writer.text(graphForm);
  writer.text(boardForm);
  return out;
}

std::optional<ScopeSummary> ScopeSummary::decode(std::string_view bytes) {
  try {
    BinaryReader reader(bytes);
    std::string scope(reader.text());
    const std::string_view graphForm = reader.text();
    const std::string_view boardForm = reader.text();
    if (!reader.atEnd()) return std::nullopt;
    std::optional<Graph> graph = GraphCodec::decode(graphForm, nullptr);
    if (!graph) return std::nullopt;
    // The graph's form also reads with its identifiers numbered, or its
    // types' lists, in another order; the summary's is the one encode() writes.
    if (!GraphCodec::isWrittenForm(*graph, graphForm)) return std::nullopt;
    // The record types come from the catalogue part, as the whole graph's
    // scope board takes them from the whole graph.
    const OvraGraph part(*graph);
    const GraphID id(scope);
    TypeSet types = part.taskSet(id);
    std::optional<std::string> defaultType = part.defaultTypeKey(id, types);
    std::optional<Board> board = BoardCodec::decode(boardForm, std::move(types), std::move(defaultType));
    if (!board) return std::nullopt;
    // A summary's board is an open part: its cut tells what it leaves out.
    if (!board->cut()) return std::nullopt;
    return ScopeSummary{std::move(scope), std::move(*graph), std::move(*board)};
  } catch (const BinaryReader::Malformed&) {
    return std::nullopt;
  } catch (const GraphError&) {
    return std::nullopt;
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

}  // namespace ovra
