#include "board/flow_projection.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "graph/meta.h"
#include "journal/binary_form.h"
#include "model/limits.h"
#include "model/markup.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/text.h"

namespace ovra {

// The kept form: its tag, the number of events walked, the scope's boards
// (by identifier text, in that order), whether a task was held twice, the
// moments pending at the end, the task types (a table the tracks refer to),
// then the tracks of the tasks the boards ever held, each with the boards'
// edges to it (a membership names one of them), and the nodes told. A board
// is written as its position in the list of boards plus one (zero: none); a
// track's edges are its only identifiers besides its own, so a restore makes
// few of them.
namespace {

constexpr std::uint8_t kKeptTag = 0xF2;

enum TrackFlags : std::uint8_t {
  kShown = 1,
  kEverShown = 2,
  kRemoved = 4,
  kBegan = 8,
  kStoredStart = 16,
};

std::uint64_t textHash(std::string_view text) { return std::hash<std::string_view>()(text); }

// The position of `item` in `list` plus one; zero when it is null or absent.
std::uint64_t numberIn(const std::vector<const GraphID*>& list, const GraphID* item) {
  if (item == nullptr) return 0;
  auto at = std::find_if(list.begin(), list.end(), [&](const GraphID* e) { return *e == *item; });
  return at == list.end() ? 0 : static_cast<std::uint64_t>(at - list.begin()) + 1;
}

}  // namespace

std::vector<const GraphID*> FlowProjection::boardsByText() const {
  std::vector<const GraphID*> out;
  for (const ScopeBoard& board : boards_) out.push_back(&board.id);
  std::sort(out.begin(), out.end(),
            [](const GraphID* a, const GraphID* b) { return a->rawValue() < b->rawValue(); });
  return out;
}

bool FlowProjection::isBoardScope() const { return boards_.size() == 1 && boards_.front().id == board_; }

void FlowProjection::keep(std::string& out) {
  restoreAll();
  BinaryWriter w(out);
  w.byte(kKeptTag);
  w.count(graph_.graph().eventCount());
  const std::vector<const GraphID*> boards = boardsByText();
  w.count(boards.size());
  for (const GraphID* board : boards) w.text(board->rawValue());
  w.byte(heldTwice_ ? 1 : 0);
  w.count(pendingAtEnd_.size());
  for (Date at : pendingAtEnd_) w.number(at);

  // Only the tasks the scope's boards ever held can matter to later events
  // without the caller noticing (admits()): each with its boards' edges,
  // taken with what they hold rather than looked up again.
  struct Held {
    std::vector<const GraphID*> edges;
    std::vector<const BoardEdge*> boardEdges;
  };
  std::unordered_map<const Track*, Held> held;
  std::vector<const Track*> tracks;
  for (const auto& [edge, boardEdge] : boardEdges_) {
    auto [it, fresh] = held.try_emplace(boardEdge.task);
    if (fresh) tracks.push_back(boardEdge.task);
    it->second.edges.push_back(edge);
    it->second.boardEdges.push_back(&boardEdge);
  }
  std::unordered_map<std::string_view, std::uint64_t> typeNumbers;
  std::vector<std::string_view> types;
  for (const Track* t : tracks) {
    if (typeNumbers.try_emplace(t->type->rawValue(), types.size()).second) types.push_back(t->type->rawValue());
  }
  w.count(types.size());
  for (std::string_view type : types) w.text(type);

  w.count(tracks.size());
  for (const Track* t : tracks) {
    const std::vector<const GraphID*>& edges = held[t].edges;
    const std::vector<const BoardEdge*>& boardEdges = held[t].boardEdges;
    std::uint8_t flags = (t->shown ? kShown : 0) | (t->everShown ? kEverShown : 0) | (t->removed ? kRemoved : 0) |
                         (t->began ? kBegan : 0) | (t->storedStart ? kStoredStart : 0);
    w.text(t->id->rawValue());
    w.count(typeNumbers[t->type->rawValue()]);
    w.byte(flags);
    if (t->began) w.number(*t->began);
    if (t->storedStart) w.number(*t->storedStart);
    w.count(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
      w.text(edges[i]->rawValue());
      w.count(numberIn(boards, boardEdges[i]->board));
      w.byte(boardEdges[i]->containment ? 1 : 0);
    }
    w.count(numberIn(edges, t->membership));
    w.count(numberIn(boards, t->home));
    w.count(t->moreMemberships.size());
    for (const GraphID* edge : t->moreMemberships) w.count(numberIn(edges, edge));
    if (!t->everShown) w.object(t->currentValues());
  }
  w.count(told_.size());
  for (const Node* node : told_) w.text(node->id.rawValue());
}

FlowProjection::FlowProjection(OvraGraph graph, GraphID board, BoardSet boards, Board& into, std::string_view kept)
    : graph_(std::move(graph)), board_(std::move(board)), boards_(byHash(boards)) {
  into_ = &into;
  // Bytes that do not read leave keptEvents_ absent: consumeRest() then
  // says no.
  try {
    restore(kept);
  } catch (const BinaryReader::Malformed&) {
  }
}

void FlowProjection::restore(std::string_view kept) {
  BinaryReader r(kept);
  if (r.byte() != kKeptTag) return;
  const std::uint64_t events = r.index();
  if (events > graph_.graph().eventCount()) return;
  // The boards must be the scope's boards as the graph now has them: a
  // board joining or leaving a space changes the whole walk.
  keptBoards_ = boardsByText();
  if (r.count(1) != keptBoards_.size()) return;
  for (const GraphID* board : keptBoards_) {
    if (r.text() != board->rawValue()) return;
  }
  std::uint8_t twice = r.byte();
  if (twice > 1) return;
  std::vector<Date> pending(r.count(8));
  for (Date& at : pending) at = r.number();
  std::vector<GraphID> typeTable;
  r.identifiers(typeTable);
  for (const GraphID& type : typeTable) keptTypes_.push_back(hold(type, false));

  // The tracks are only found here, each read whole (so that damage shows
  // now) but made only when an event or a question names it: the lines
  // since a kept walk touch a few of the tasks it held.
  const std::uint64_t trackCount = r.count(4);
  keptRecords_.reserve(trackCount);
  for (std::uint64_t i = 0; i < trackCount; ++i) {
    const std::size_t at = kept.size() - r.remaining();
    keptRecords_.push_back(KeptRecord{textHash(r.text()), at});
    if (!readRecord(r, at, nullptr)) return;
  }
  std::sort(keptRecords_.begin(), keptRecords_.end());
  std::sort(keptEdges_.begin(), keptEdges_.end());
  std::uint64_t toldCount = r.count(1);
  for (std::uint64_t i = 0; i < toldCount; ++i) {
    const Node* node = graph_.graph().nodes().find(GraphID(r.text()));
    if (node == nullptr) return;
    told_.insert(node);
  }
  if (!r.atEnd()) return;
  keptBytes_ = kept;
  heldTwice_ = twice == 1;
  pendingAtEnd_ = std::move(pending);
  keptEvents_ = events;
}

FlowProjection::Track* FlowProjection::restoreTrack(const GraphID& id) {
  const std::string& text = id.rawValue();
  auto [low, high] = std::equal_range(keptRecords_.begin(), keptRecords_.end(), KeptRecord{textHash(text)});
  for (auto it = low; it != high; ++it) {
    if (it->restored || BinaryReader(keptBytes_.substr(it->at)).text() != text) continue;
    it->restored = true;
    return restoreRecord(it->at);
  }
  return nullptr;
}

bool FlowProjection::restoreEdge(const GraphID& id) {
  const std::string& text = id.rawValue();
  auto [low, high] = std::equal_range(keptEdges_.begin(), keptEdges_.end(), KeptRecord{textHash(text)});
  bool any = false;
  for (auto it = low; it != high; ++it) {
    if (it->restored) continue;
    // The edge's track: made once, whichever of its identifiers is named first.
    GraphID task(BinaryReader(keptBytes_.substr(it->at)).text());
    it->restored = true;
    any = track(task) != nullptr || any;
  }
  return any;
}

void FlowProjection::restoreAll() {
  for (KeptRecord& record : keptRecords_) {
    if (record.restored) continue;
    record.restored = true;
    restoreRecord(record.at);
  }
  keptRecords_.clear();
  keptEdges_.clear();
}

FlowProjection::Track* FlowProjection::restoreRecord(std::size_t at) {
  // Read whole by restore() already: it reads the same again.
  BinaryReader r(keptBytes_.substr(at));
  const GraphID* id = hold(GraphID(r.text()), false);
  Track& t = tracks_.try_emplace(id).first->second;
  t.id = id;
  t.uuid = id->uuid();
  readRecord(r, at, &t);
  return &t;
}

bool FlowProjection::readRecord(BinaryReader& r, std::size_t at, Track* into) {
  const std::uint64_t type = r.index();
  if (type >= keptTypes_.size()) return false;
  const std::uint8_t flags = r.byte();
  std::optional<Date> began;
  std::optional<Date> storedStart;
  if (flags & kBegan) began = r.number();
  if (flags & kStoredStart) storedStart = r.number();
  // Only a track being made holds its edges: the check allocates nothing.
  const std::uint64_t edgeCount = r.count(3);
  std::vector<const GraphID*> edges;
  if (into != nullptr) edges.reserve(edgeCount);
  for (std::uint64_t i = 0; i < edgeCount; ++i) {
    const std::string_view text = r.text();
    const std::uint64_t board = r.index();
    const std::uint8_t containment = r.byte();
    if (board == 0 || board > keptBoards_.size() || containment > 1) return false;
    if (into == nullptr) {
      keptEdges_.push_back(KeptRecord{textHash(text), at});
      continue;
    }
    edges.push_back(hold(GraphID(text), false));
    boardEdges_.try_emplace(edges.back(), BoardEdge{into, keptBoards_[board - 1], containment == 1});
  }
  // Positions in the track's edges and in the boards, plus one (zero: none).
  const std::uint64_t membership = r.index();
  const std::uint64_t home = r.index();
  if (membership > edgeCount || home > keptBoards_.size()) return false;
  const std::uint64_t moreCount = r.count(1);
  for (std::uint64_t i = 0; i < moreCount; ++i) {
    const std::uint64_t edge = r.index();
    if (edge == 0 || edge > edgeCount) return false;
    if (into != nullptr) into->moreMemberships.push_back(edges[edge - 1]);
  }
  JSONObject values;
  if ((flags & kEverShown) == 0) values = r.object(1);
  if (into == nullptr) return true;

  Track& t = *into;
  t.type = keptTypes_[type];
  t.shown = (flags & kShown) != 0;
  t.everShown = (flags & kEverShown) != 0;
  t.removed = (flags & kRemoved) != 0;
  t.began = began;
  t.storedStart = storedStart;
  t.membership = membership == 0 ? nullptr : edges[membership - 1];
  t.home = home == 0 ? nullptr : keptBoards_[home - 1];
  t.values = std::move(values);
  return true;
}

bool FlowProjection::admits(const GraphEvent& event) {
  const GraphChange& change = event.change();
  const Graph& graph = graph_.graph();
  // Whether the earlier walk read this node: a type's roles and key, a
  // comment's or a note's text and liveness.
  auto readBefore = [&](const GraphID& id) {
    const Node* node = graph.nodes().find(id);
    if (node == nullptr) return false;
    if (node->type == Meta::type()) return true;
    Roles roles = rolesOf(node);
    return roles.comment || roles.note;
  };
  switch (change.kind()) {
    case GraphChange::Kind::nodeCreated:
      return !(change.as<GraphChange::NodeCreated>()->type == Meta::type());
    case GraphChange::Kind::nodePatched: {
      const auto& patched = *change.as<GraphChange::NodePatched>();
      if (readBefore(patched.id)) return false;
      // Limits other than a board scope's own decide where the walk of a
      // scope above boards starts.
      return isBoardScope() || patched.values.get(Markup::System::limits) == nullptr;
    }
    case GraphChange::Kind::nodeRetyped:
      return false;
    case GraphChange::Kind::nodeRemoved:
    case GraphChange::Kind::nodeRestored:
      return !readBefore(change.subject());
    case GraphChange::Kind::edgeCreated: {
      const auto& created = *change.as<GraphChange::EdgeCreated>();
      if (created.type == Meta::relation()) return false;
      // A task of the earlier part that the scope's boards never held: its
      // track was not kept.
      if (scopeBoard(created.from) != nullptr && track(created.to) == nullptr) {
        return !rolesOf(graph.nodes().find(created.to)).task;
      }
      return true;
    }
    case GraphChange::Kind::edgePatched:
    case GraphChange::Kind::edgeRemoved:
    case GraphChange::Kind::edgeRestored: {
      const Edge* edge = graph.edges().find(change.subject());
      return edge == nullptr || !(edge->type == Meta::relation());
    }
  }
  return false;
}

bool FlowProjection::consumeRest() {
  if (!keptEvents_) return false;
  const std::vector<const GraphEvent*> rest = graph_.graph().eventsFrom(*keptEvents_);
  if (!rest.empty() &&
      std::find(pendingAtEnd_.begin(), pendingAtEnd_.end(), rest.front()->at()) != pendingAtEnd_.end()) {
    return false;
  }
  for (const GraphEvent* event : rest) {
    if (!admits(*event)) return false;
    consume(*event, true);
  }
  // With no event since, the removals pending at the kept walk's end are
  // still pending at this one's (and none here); else the first event
  // flushed them all.
  if (!rest.empty()) endWalk();
  keptEvents_ = graph_.graph().eventCount();
  return true;
}

}  // namespace ovra
