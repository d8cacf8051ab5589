#include "board/flow_projection.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "graph/binary_form.h"
#include "model/limits.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/text.h"

namespace ovra {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
int twoDigits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

std::optional<Date> FlowProjection::momentOf(const JSONValue* value) {
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  std::string_view text = *value->string();
  // The form the translator writes, "yyyy-MM-ddTHH:mm:ssZ": the day is read
  // once per distinct day, the time of day is plain arithmetic in UTC. Any
  // other text takes the full reading.
  if (text.size() == 20 && text[10] == 'T' && text[13] == ':' && text[16] == ':' && text[19] == 'Z' &&
      isDigit(text[11]) && isDigit(text[12]) && isDigit(text[14]) && isDigit(text[15]) && isDigit(text[17]) &&
      isDigit(text[18])) {
    int hour = twoDigits(text, 11);
    int minute = twoDigits(text, 14);
    int second = twoDigits(text, 17);
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::string_view day = text.substr(0, 10);
    // The two days read last are at hand: starts and keep-untils of one
    // stretch of history mostly fall on one or two days.
    RecentDay* recent = recentDays_[0].text == day ? &recentDays_[0]
                        : recentDays_[1].text == day ? &recentDays_[1]
                                                     : nullptr;
    if (recent == nullptr) {
      auto [it, inserted] = dayCache_.try_emplace(std::string(day));
      if (inserted) it->second = TaskDate::moment(it->first + "T00:00:00Z");
      recent = &recentDays_[nextRecentDay_];
      nextRecentDay_ ^= 1;
      recent->text = it->first;
      recent->start = it->second;
    }
    if (!recent->start) return std::nullopt;
    return *recent->start + hour * 3600 + minute * 60 + second;
  }
  return TaskDate::moment(text);
}

namespace {

std::optional<Stage> stageOf(const JSONValue* value) {
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return stage::fromRawValue(*value->string());
}

bool isSystemKey(const std::string& key) { return !key.empty() && key[0] == '_'; }

// The node's "text" value when it is live and the value is a text.
std::optional<std::string> liveText(const Node* node) {
  if (node == nullptr || node->isRemoved()) return std::nullopt;
  return node->string("text");
}

}  // namespace

FlowProjection::FlowProjection(OvraGraph graph, GraphID board, BoardSet boards, Board& into)
    : FlowProjection(std::move(graph), std::move(board), std::move(boards)) {
  into_ = &into;
  // The board keeps its table: sized by what the scope's boards ever held,
  // not by the whole graph. The replay inserts every task once: at a low
  // load most inserts find an empty bucket instead of walking past other
  // tasks, whose nodes are rarely in the cache.
  into.items_.max_load_factor(0.25f);
  into.items_.reserve(into.items_.size() + edgesFromBoards());
}

std::vector<FlowProjection::ScopeBoard> FlowProjection::byHash(const BoardSet& boards) {
  std::vector<ScopeBoard> out;
  out.reserve(boards.size());
  for (const GraphID& id : boards) out.push_back(ScopeBoard{id.hash(), id});
  std::sort(out.begin(), out.end(), [](const ScopeBoard& a, const ScopeBoard& b) { return a.hash < b.hash; });
  return out;
}

FlowProjection::FlowProjection(OvraGraph graph, GraphID board, BoardSet boards)
    : graph_(std::move(graph)), board_(std::move(board)), boards_(byHash(boards)) {
  // A node keeps the type it was created with unless it was retyped: only
  // those need a look-up of their current type.
  const EventLog& events = graph_.graph().events();
  if (events.count(GraphChange::Kind::nodeRetyped) > 0) {
    for (const GraphEvent& event : events) {
      if (event.change().kind() == GraphChange::Kind::nodeRetyped) retyped_.insert(&event.change().subject());
    }
  }
  // Room for every node that may turn out a task and every edge of the
  // scope's boards, so the tables never regrow during the walk.
  tracks_.reserve(events.count(GraphChange::Kind::nodeCreated));
  told_.reserve(events.count(GraphChange::Kind::nodeCreated));
  boardEdges_.reserve(edgesFromBoards());
}

std::size_t FlowProjection::edgesFromBoards() const {
  std::size_t count = 0;
  for (const ScopeBoard& board : boards_) count += graph_.graph().outgoingCount(board.id);
  return count;
}

template <typename Case>
void FlowProjection::emit(Date at, Case&& change) {
  if (into_ != nullptr) {
    into_->reduceCase(at, std::forward<Case>(change));
  } else {
    out_.push_back(JournalEvent{at, Change(std::forward<Case>(change))});
  }
}

std::optional<UUID> FlowProjection::uuidOf(const GraphID& node) const {
  auto it = tracks_.find(node);
  return it == tracks_.end() ? node.uuid() : it->second.uuid;
}

const GraphID* FlowProjection::hold(const GraphID& id, bool own) {
  return own ? &id : &kept_.emplace_back(id);
}

bool FlowProjection::tellOnce(const Node* node) { return told_.insert(node).second; }

const GraphID* FlowProjection::scopeBoard(const GraphID& id) const {
  std::size_t hash = id.hash();
  auto it = std::lower_bound(boards_.begin(), boards_.end(), hash,
                             [](const ScopeBoard& board, std::size_t h) { return board.hash < h; });
  for (; it != boards_.end() && it->hash == hash; ++it) {
    if (it->id == id) return &it->id;
  }
  return nullptr;
}

bool FlowProjection::Track::holds(const GraphID& edge) const {
  if (membership != nullptr && *membership == edge) return true;
  return std::any_of(moreMemberships.begin(), moreMemberships.end(),
                     [&](const GraphID* held) { return *held == edge; });
}

bool FlowProjection::homes(std::vector<std::pair<UUID, const GraphID*>>& out) {
  if (heldTwice_) return false;
  restoreAll();
  for (const auto& [id, t] : tracks_) {
    if (t.membership != nullptr && !t.removed && t.uuid) out.emplace_back(*t.uuid, t.home);
  }
  return true;
}

FlowProjection::Roles FlowProjection::rolesOfType(const GraphID& type) {
  auto [it, inserted] = roleCache_.try_emplace(type);
  if (inserted) {
    if (std::optional<TypeInfo> info = graph_.graph().type(type)) {
      it->second = Roles{info->has(Role::task), info->has(Role::comment), info->has(Role::note)};
    }
  }
  return it->second;
}

FlowProjection::Roles FlowProjection::rolesOf(const Node* node) {
  return node == nullptr ? Roles{} : rolesOfType(node->type);
}

bool FlowProjection::isContainment(const GraphID& relation) {
  auto cached = containmentCache_.find(relation);
  if (cached != containmentCache_.end()) return cached->second;
  std::optional<RelationInfo> info = graph_.graph().relation(relation);
  bool contains = info && info->contains;
  containmentCache_.emplace(relation, contains);
  return contains;
}

FlowProjection::Track* FlowProjection::track(const GraphID& id) {
  // An event of the projection's own graph shares the node's identifier
  // text, so the same task is recognised without comparing texts.
  if (lastTrack_ != nullptr && lastTrack_->id->sharesStorageWith(id)) return lastTrack_;
  auto it = tracks_.find(id);
  if (it == tracks_.end()) return keptRecords_.empty() ? nullptr : restoreTrack(id);
  lastTrack_ = &it->second;
  return lastTrack_;
}

FlowProjection::BoardEdge* FlowProjection::boardEdge(const GraphID& id) {
  auto found = boardEdges_.find(id);
  if (found != boardEdges_.end()) return &found->second;
  if (keptEdges_.empty() || !restoreEdge(id)) return nullptr;
  found = boardEdges_.find(id);
  return found == boardEdges_.end() ? nullptr : &found->second;
}

std::optional<std::string> FlowProjection::typeKey(const GraphID& type) {
  auto [it, inserted] = typeKeyCache_.try_emplace(type);
  if (inserted) {
    if (std::optional<TypeInfo> info = graph_.graph().type(type)) it->second = std::move(info->key);
  }
  return it->second;
}

void FlowProjection::consume(const GraphEvent& event, bool ownEvent) {
  Date at = event.at();
  if (!pending_.empty()) flushRemovals(at);
  const GraphChange& change = event.change();
  switch (change.kind()) {
    case GraphChange::Kind::nodeCreated:
      nodeCreated(*change.as<GraphChange::NodeCreated>(), ownEvent);
      return;
    case GraphChange::Kind::nodePatched:
      nodePatched(at, *change.as<GraphChange::NodePatched>());
      return;
    case GraphChange::Kind::nodeRetyped:
      nodeRetyped(*change.as<GraphChange::NodeRetyped>(), ownEvent, at);
      return;
    case GraphChange::Kind::nodeRemoved:
    case GraphChange::Kind::nodeRestored: {
      Track* t = track(change.subject());
      if (t == nullptr) return;
      t->removed = change.kind() == GraphChange::Kind::nodeRemoved;
      if (!t->shown || !t->uuid) return;
      if (t->removed) {
        emit(at, Change::Removed{*t->uuid});
      } else {
        emit(at, Change::Restored{*t->uuid});
      }
      return;
    }
    case GraphChange::Kind::edgeCreated:
      edgeCreated(at, *change.as<GraphChange::EdgeCreated>(), ownEvent);
      return;
    case GraphChange::Kind::edgePatched:
      edgePatched(at, *change.as<GraphChange::EdgePatched>());
      return;
    case GraphChange::Kind::edgeRemoved:
      edgeRemoved(at, *change.as<GraphChange::EdgeRemoved>());
      return;
    case GraphChange::Kind::edgeRestored:
      edgeRestored(at, *change.as<GraphChange::EdgeRestored>(), ownEvent);
      return;
  }
}

void FlowProjection::nodeCreated(const GraphChange::NodeCreated& created, bool own) {
  bool task = !retyped_.empty() && retyped_.contains(created.id)
                  ? rolesOf(graph_.graph().nodes().find(created.id)).task
                  : rolesOfType(created.type).task;
  if (!task) return;
  const GraphID* id = hold(created.id, own);
  auto [it, fresh] = tracks_.try_emplace(id);
  Track& t = it->second;
  if (!fresh) t = Track();
  if (own) {
    t.createdValues = &created.values;
  } else {
    t.values = created.values;
  }
  t.id = id;
  t.storedStart = momentOf(created.values.get(Markup::System::startedAt));
  t.type = hold(created.type, own);
  t.uuid = created.id.uuid();
}

namespace {

// The values of a node patch that the projection reads, found in one pass
// over its entries. Each is the first entry whose key is canonically equal to
// the name, as JSONObject::get() finds it. A key whose first byte is ASCII can
// only be equal to a name that begins with that same byte, so most keys are
// settled by their first byte.
struct PatchReading {
  const JSONValue* stage = nullptr;
  const JSONValue* startedAt = nullptr;
  const JSONValue* keptUntil = nullptr;
  bool hasUserKeys = false;  // a key other than "stage" not beginning with "_"

  explicit PatchReading(const JSONObject& patch) {
    for (const JSONObject::Entry& entry : patch) {
      const std::string& key = entry.key;
      auto first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
      if (first == 's' || first >= 0x80) take(stage, entry, "stage");
      if (first == '_' || first >= 0x80) {
        take(startedAt, entry, Markup::System::startedAt);
        take(keptUntil, entry, Markup::System::keptUntil);
      }
      if (key != "stage" && first != '_') hasUserKeys = true;
    }
  }

 private:
  static void take(const JSONValue*& slot, const JSONObject::Entry& entry, std::string_view name) {
    if (slot == nullptr && text::canonicallyEqual(entry.key, name)) slot = &entry.value;
  }
};

}  // namespace

void FlowProjection::nodePatched(Date at, const GraphChange::NodePatched& change) {
  const JSONObject& patch = change.values;
  if (change.id == board_) {
    if (const JSONValue* value = patch.get(Markup::System::limits)) {
      if (std::optional<Limits> limits = Limits::fromJSON(*value)) emit(at, Change::LimitsChanged{*limits});
    }
    return;
  }
  Track* t = track(change.id);
  if (t == nullptr) return;
  if (!t->everShown) {
    if (t->createdValues != nullptr) {
      t->values = *t->createdValues;
      t->createdValues = nullptr;
    }
    for (const JSONObject::Entry& entry : patch) {
      if (entry.value.isNull()) {
        t->values.remove(entry.key);
      } else {
        t->values.set(entry.key, entry.value);
      }
    }
  }
  const PatchReading read(patch);
  std::optional<Date> started = read.startedAt ? momentOf(read.startedAt) : std::nullopt;
  if (read.startedAt != nullptr) t->storedStart = started;
  if (!t->shown || t->removed || !t->uuid) return;
  const UUID& id = *t->uuid;
  if (std::optional<Stage> stage = stageOf(read.stage)) {
    emit(at, Change::Moved{id, *stage, change.note});
    resume(*t, *stage, at);
  } else if (started) {
    if (t->began && std::fabs(*started - *t->began) >= 1) {
      t->began = *started;
      emit(at, Change::Started{id, *started});
    }
  }
  if (read.hasUserKeys && into_ != nullptr) {
    into_->applyPatched(at, id, patch);
  } else if (read.hasUserKeys) {
    Change::Values values;
    for (const JSONObject::Entry& entry : patch) {
      if (entry.key == "stage" || isSystemKey(entry.key)) continue;
      values.insert_or_assign(entry.key, entry.value);
    }
    emit(at, Change::Patched{id, std::move(values)});
  }
  if (read.keptUntil != nullptr) {
    if (std::optional<Date> until = momentOf(read.keptUntil)) emit(at, Change::Kept{id, *until});
  }
}

void FlowProjection::nodeRetyped(const GraphChange::NodeRetyped& change, bool own, Date at) {
  Track* t = track(change.id);
  if (t == nullptr) return;
  t->type = hold(change.type, own);
  if (t->shown && t->uuid) emit(at, Change::Retyped{*t->uuid, typeKey(change.type)});
}

void FlowProjection::edgeCreated(Date at, const GraphChange::EdgeCreated& change, bool own) {
  const GraphID* board = scopeBoard(change.from);
  if (board != nullptr) {
    if (Track* t = track(change.to)) {
      bool containment = isContainment(change.type);
      const GraphID* edge = hold(change.id, own);
      boardEdges_.insert_or_assign(edge, BoardEdge{t, board, containment});
      if (!containment) return;
      std::optional<double> rank;
      if (const JSONValue* value = change.values.get(Markup::System::rank)) rank = value->number();
      join(edge, board, *t, at, rank);
      return;
    }
  }
  if (!isContainment(change.type)) return;
  if (board != nullptr) {
    const Node* note = graph_.graph().nodes().find(change.to);
    if (rolesOf(note).note) {
      std::optional<std::string> text = liveText(note);
      if (text && tellOnce(note)) {
        emit(at, Change::Noted{std::move(*text)});
        return;
      }
    }
  }
  Track* owner = track(change.from);
  if (owner == nullptr || !owner->shown || !owner->uuid) return;
  const Node* comment = graph_.graph().nodes().find(change.to);
  if (!rolesOf(comment).comment) return;
  std::optional<std::string> text = liveText(comment);
  if (text && tellOnce(comment)) emit(at, Change::Commented{*owner->uuid, std::move(*text)});
}

void FlowProjection::edgePatched(Date at, const GraphChange::EdgePatched& change) {
  // Only a number under "_rank" can rank a task: look for it before the edge.
  const JSONValue* value = change.values.get(Markup::System::rank);
  std::optional<double> rank = value == nullptr ? std::nullopt : value->number();
  if (!rank) return;
  const BoardEdge* found = boardEdge(change.id);
  if (found == nullptr) return;
  const Track& t = *found->task;
  if (!t.shown || !t.uuid) return;
  emit(at, Change::Ranked{*t.uuid, *rank});
}

void FlowProjection::edgeRemoved(Date at, const GraphChange::EdgeRemoved& change) {
  const BoardEdge* found = boardEdge(change.id);
  if (found == nullptr) return;
  Track& t = *found->task;
  if (t.membership != nullptr && *t.membership == change.id) {
    t.membership = nullptr;
  } else {
    auto it = std::find_if(t.moreMemberships.begin(), t.moreMemberships.end(),
                           [&](const GraphID* held) { return *held == change.id; });
    if (it == t.moreMemberships.end()) return;
    t.moreMemberships.erase(it);
  }
  if (!t.hasMembership()) setPending(t, at);
}

void FlowProjection::edgeRestored(Date at, const GraphChange::EdgeRestored& change, bool own) {
  const BoardEdge* found = boardEdge(change.id);
  if (found == nullptr || !found->containment) return;
  join(hold(change.id, own), found->board, *found->task, at, std::nullopt);
}

void FlowProjection::join(const GraphID* edge, const GraphID* board, Track& t, Date at,
                          std::optional<double> rank) {
  if (!t.holds(*edge)) {
    if (!t.hasMembership()) {
      t.membership = edge;
      t.home = board;
    } else if (t.membership == nullptr) {
      t.membership = edge;
      heldTwice_ = true;
    } else {
      t.moreMemberships.push_back(edge);
      heldTwice_ = true;
    }
  }
  clearPending(t);
  show(t, at, rank);
}

void FlowProjection::show(Track& t, Date at, std::optional<double> rank) {
  if (t.shown || !t.uuid) return;
  t.shown = true;
  const UUID& id = *t.uuid;
  if (t.everShown) {
    emit(at, Change::Restored{id});
    return;
  }
  t.everShown = true;
  std::string title;
  Change::Values extra;
  const JSONObject& known = t.currentValues();
  for (const JSONObject::Entry& entry : known) {
    if (entry.key == "title") {
      if (const std::string* text = entry.value.string()) title = *text;
    } else if (entry.key != "stage" && !isSystemKey(entry.key)) {
      extra.insert_or_assign(entry.key, entry.value);
    }
  }
  std::optional<Change::Values> values;
  if (!extra.empty()) values = std::move(extra);
  emit(at, Change::Added{id, std::move(title), std::move(values), typeKey(*t.type)});
  std::optional<Stage> stage = stageOf(known.get("stage"));
  // Never read again: only the stored start is.
  t.createdValues = nullptr;
  if (!t.values.isEmpty()) t.values = JSONObject();
  if (stage && *stage != Stage::queue) {
    emit(at, Change::Moved{id, *stage, std::nullopt});
    resume(t, *stage, at);
  }
  if (rank) emit(at, Change::Ranked{id, *rank});
  if (t.removed) emit(at, Change::Removed{id});
}

void FlowProjection::resume(Track& t, Stage stage, Date at) {
  if (stage == Stage::queue) {
    t.began.reset();
    return;
  }
  Date start = t.began.value_or(at);
  t.began = start;
  const std::optional<Date>& stored = t.storedStart;
  if (stored && std::fabs(*stored - start) >= 1) {
    t.began = *stored;
    emit(at, Change::Started{*t.uuid, *stored});
  }
}

void FlowProjection::setPending(Track& t, Date at) {
  clearPending(t);
  t.pendingSince = at;
  pending_.emplace(at, *t.id);
}

void FlowProjection::clearPending(Track& t) {
  if (!t.pendingSince) return;
  pending_.erase({*t.pendingSince, *t.id});
  t.pendingSince.reset();
}

void FlowProjection::flushRemovals(std::optional<Date> before) {
  if (pending_.empty()) return;
  // Entries recorded at `before` stay; everything else goes, in order.
  auto low = before ? pending_.lower_bound(*before) : pending_.end();
  auto high = before ? pending_.upper_bound(*before) : pending_.end();
  std::vector<std::pair<Date, GraphID>> due(pending_.begin(), low);
  due.insert(due.end(), high, pending_.end());
  // The front first: when nothing was recorded at `before`, low is high,
  // and erasing the back first would leave it dangling.
  pending_.erase(pending_.begin(), low);
  pending_.erase(high, pending_.end());
  for (auto& [at, task] : due) {
    Track* t = track(task);
    if (t == nullptr) continue;
    t->pendingSince.reset();
    if (t->hasMembership() || !t->shown || !t->uuid) continue;
    t->shown = false;
    emit(at, Change::Removed{*t->uuid});
  }
}

void FlowProjection::consumeAll() {
  for (const GraphEvent& event : graph_.graph().events()) consume(event, true);
  endWalk();
}

void FlowProjection::endWalk() {
  pendingAtEnd_.clear();
  for (const auto& entry : pending_) pendingAtEnd_.push_back(entry.first);
  flushRemovals(std::nullopt);
}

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
  // without the caller noticing (admits()): each with its boards' edges.
  std::unordered_map<const Track*, std::vector<const GraphID*>> held;
  std::vector<const Track*> tracks;
  for (const auto& [edge, boardEdge] : boardEdges_) {
    auto [it, fresh] = held.try_emplace(boardEdge.task);
    if (fresh) tracks.push_back(boardEdge.task);
    it->second.push_back(edge);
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
    const std::vector<const GraphID*>& edges = held[t];
    std::uint8_t flags = (t->shown ? kShown : 0) | (t->everShown ? kEverShown : 0) | (t->removed ? kRemoved : 0) |
                         (t->began ? kBegan : 0) | (t->storedStart ? kStoredStart : 0);
    w.text(t->id->rawValue());
    w.count(typeNumbers[t->type->rawValue()]);
    w.byte(flags);
    if (t->began) w.number(*t->began);
    if (t->storedStart) w.number(*t->storedStart);
    w.count(edges.size());
    for (const GraphID* edge : edges) {
      const BoardEdge& boardEdge = boardEdges_.find(edge)->second;
      w.text(edge->rawValue());
      w.count(numberIn(boards, boardEdge.board));
      w.byte(boardEdge.containment ? 1 : 0);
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

std::vector<JournalEvent> OvraGraph::flow(const GraphID& scope) const {
  FlowProjection::BoardSet boards;
  for (const Node& board : boardsInScope(scope)) boards.insert(board.id);
  FlowProjection projection(*this, scope, std::move(boards));
  projection.consumeAll();
  return projection.takeOut();
}

}  // namespace ovra
