/*
 * Turns graph events into board changes, either applied at once to a board or collected in a list.
 * consume() sends each event to a handler by kind, and the handlers meet in a table of tracks, one
 * per task node, which remembers the memberships, the stored start and whether the task is on the
 * board. Board edges point back to their tracks, so later edge events need no graph look-up.
 * Gaining a membership goes through join() and show(); losing the last one only marks the task as
 * pending, and flushRemovals() settles it. Events must come in journal order, and endWalk() must
 * close the walk, or the last removals stay unsaid.
 */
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

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Checks neither bounds nor digits: the caller must have done both. For "07" at `at` it gives 0 *
// 10 + 7 = 7.
int twoDigits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

// A missing value or one that is not a text gives no moment. In the short path
// "2024-03-05T01:02:03Z" becomes the start of that day plus 1 * 3600 + 2 * 60 + 3 = 3723 seconds.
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
    // Two digits can still be out of range. Such a text is refused here without trying the full
    // reading, so a second of 60 in this form gives no moment.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::string_view day = text.substr(0, 10);
    // The two days read last are at hand: starts and keep-untils of one
    // stretch of history mostly fall on one or two days.
    RecentDay* recent = recentDays_[0].text == day ? &recentDays_[0]
                        : recentDays_[1].text == day ? &recentDays_[1]
                                                     : nullptr;
    if (recent == nullptr) {
      // A day that does not read is cached too, as an absent start, so a bad text repeated through
      // the history is parsed once. The key is a copy, because `day` only views the value's text.
      auto [it, inserted] = dayCache_.try_emplace(std::string(day));
      if (inserted) it->second = TaskDate::moment(it->first + "T00:00:00Z");
      // The two slots are overwritten in turn: the index flips between 0 and 1, so a new day
      // replaces the older of the two entries.
      recent = &recentDays_[nextRecentDay_];
      nextRecentDay_ ^= 1;
      recent->text = it->first;
      recent->start = it->second;
    }
    // The ten characters of the day were not checked above; whether they form a date is decided by
    // the reading of its midnight.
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

// An empty key is not a system key, so it counts as a user value. PatchReading judges it the same
// way.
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
  // The load factor has to be set first, since reserve() works out the bucket count from it: at
  // 0.25, room for 1000 tasks takes at least 4000 buckets. Tasks already on the board are counted
  // in.
  into.items_.reserve(into.items_.size() + edgesFromBoards());
}

std::vector<FlowProjection::ScopeBoard> FlowProjection::byHash(const BoardSet& boards) {
  std::vector<ScopeBoard> out;
  out.reserve(boards.size());
  for (const GraphID& id : boards) out.push_back(ScopeBoard{id.hash(), id});
  std::sort(out.begin(), out.end(), [](const ScopeBoard& a, const ScopeBoard& b) { return a.hash < b.hash; });
  return out;
}

// Tracks and board edges keep addresses of identifiers inside boards_, so that vector must not be
// changed or reordered once the walk has begun.
FlowProjection::FlowProjection(OvraGraph graph, GraphID board, BoardSet boards)
    : graph_(std::move(graph)), board_(std::move(board)), boards_(byHash(boards)) {
  // A node keeps the type it was created with unless it was retyped: only
  // those need a look-up of their current type.
  const EventLog& events = graph_.graph().events();
  // The count spares a pass over the whole history when nothing was ever retyped.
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

// Every board change leaves through here, so the order of the emit() calls is the replay order.
// The case is wrapped in a Change only when it is collected.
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

// kept_ is a deque because adding at its end leaves the earlier elements where they are. In a
// vector, growth would break the addresses already held by tracks and edges.
const GraphID* FlowProjection::hold(const GraphID& id, bool own) {
  return own ? &id : &kept_.emplace_back(id);
}

bool FlowProjection::tellOnce(const Node* node) { return told_.insert(node).second; }

// Finds the first board with the same hash, then compares identifiers along the run of equal
// hashes, as different identifiers may share one. The address returned is the projection's own, so
// it may be kept after the event is gone.
const GraphID* FlowProjection::scopeBoard(const GraphID& id) const {
  std::size_t hash = id.hash();
  auto it = std::lower_bound(boards_.begin(), boards_.end(), hash,
                             [](const ScopeBoard& board, std::size_t h) { return board.hash < h; });
  for (; it != boards_.end() && it->hash == hash; ++it) {
    if (it->id == id) return &it->id;
  }
  return nullptr;
}

bool FlowProjection::takesStoredStart(Date held, Date stored) { return std::fabs(stored - held) >= 1; }

bool FlowProjection::Track::holds(const GraphID& edge) const {
  if (membership != nullptr && *membership == edge) return true;
  return std::any_of(moreMemberships.begin(), moreMemberships.end(),
                     [&](const GraphID* held) { return *held == edge; });
}

// join() sets heldTwice_ whenever it adds to moreMemberships, so past the first check looking at
// `membership` alone is enough. Kept tracks have to be made first, or the loop would miss them.
bool FlowProjection::homes(std::vector<std::pair<UUID, const GraphID*>>& out) {
  if (heldTwice_) return false;
  restoreAll();
  for (const auto& [id, t] : tracks_) {
    if (t.membership != nullptr && !t.removed && t.uuid) out.emplace_back(*t.uuid, t.home);
  }
  return true;
}

// Each type is looked up once. A type the graph does not know is cached with no roles, so its
// nodes are not taken for tasks, comments or notes.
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

// An unknown relation counts as no containment, and that answer is cached as well.
bool FlowProjection::isContainment(const GraphID& relation) {
  auto cached = containmentCache_.find(relation);
  if (cached != containmentCache_.end()) return cached->second;
  std::optional<RelationInfo> info = graph_.graph().relation(relation);
  bool contains = info && info->contains;
  containmentCache_.emplace(relation, contains);
  return contains;
}

// Returned pointers stay good while the table grows, since an unordered_map does not move its
// elements; lastTrack_ and BoardEdge::task rely on this. Null means the node is not a known task,
// and the callers then skip the event or try another reading of it.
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
  // Making a kept edge fills boardEdges_ as a side effect, hence the second look-up.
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
  // Must come before the event is handled, so that removals of other moments precede its changes.
  // If a task loses its last edge at 10 and gains one at 10, the removal is still pending and
  // join() cancels it; an event at 11 would first send it out.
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
      // Noted even while the task is off the board, because show() needs it to follow the adding
      // with a removal.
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
  // A retyped node is judged by the type it has now, so one that became a task later is tracked
  // from its creation and its early values are not lost. t.type still starts as the type it was
  // created with.
  bool task = !retyped_.empty() && retyped_.contains(created.id)
                  ? rolesOf(graph_.graph().nodes().find(created.id)).task
                  : rolesOfType(created.type).task;
  if (!task) return;
  const GraphID* id = hold(created.id, own);
  auto [it, fresh] = tracks_.try_emplace(id);
  Track& t = it->second;
  // A second creation under the same identifier starts from a blank track, so nothing of the
  // earlier one shows through.
  if (!fresh) t = Track();
  if (own) {
    t.createdValues = &created.values;
  } else {
    t.values = created.values;
  }
  t.id = id;
  // Read out now because show() drops the values, while resume() may need the stored start much
  // later.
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
      // The cast matters where char is signed: without it bytes from 0x80 up would be negative and
      // fail the comparisons below. An empty key yields 0, which matches no name.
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
  // The scope's own node can only change the limits. A limits value that does not read leaves the
  // current ones in force.
  if (change.id == board_) {
    if (const JSONValue* value = patch.get(Markup::System::limits)) {
      if (std::optional<Limits> limits = Limits::fromJSON(*value)) emit(at, Change::LimitsChanged{*limits});
    }
    return;
  }
  Track* t = track(change.id);
  if (t == nullptr) return;
  // Until the task is first shown its values are kept up to date here, since show() builds the
  // added task from them. The created values belong to the event, so they are copied before the
  // first change. A null deletes: {a: 1, b: 2} patched with {b: null} leaves {a: 1}.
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
  // Has to precede the return below: a hidden task's stored start must be current when it next
  // leaves the queue. A value that is no moment clears it.
  if (read.startedAt != nullptr) t->storedStart = started;
  if (!t->shown || t->removed || !t->uuid) return;
  const UUID& id = *t->uuid;
  // The move goes out before resume(), whose started change corrects the start that the move
  // brings. A start in the same patch is already in storedStart, so resume() takes it into account
  // and the other branch is not needed.
  if (std::optional<Stage> stage = stageOf(read.stage)) {
    emit(at, Change::Moved{id, *stage, change.note});
    resume(*t, *stage, at);
  } else if (started) {
    // A task without a running start, such as one in the queue, gets no started change; the new
    // value waits in storedStart for resume().
    if (t->began && takesStoredStart(*t->began, *started)) {
      t->began = *started;
      emit(at, Change::Started{id, *started});
    }
  }
  // The board's reducer is handed the raw patch, "stage" and system keys included, while the
  // collected form carries a copy without them.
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
  // Kept current while the task is off the board too, so that a later first showing adds it with
  // the type of that moment.
  t->type = hold(change.type, own);
  if (t->shown && t->uuid) emit(at, Change::Retyped{*t->uuid, typeKey(change.type)});
}

void FlowProjection::edgeCreated(Date at, const GraphChange::EdgeCreated& change, bool own) {
  const GraphID* board = scopeBoard(change.from);
  if (board != nullptr) {
    if (Track* t = track(change.to)) {
      bool containment = isContainment(change.type);
      const GraphID* edge = hold(change.id, own);
      // Edges that are no containment are recorded as well, with the flag telling them apart;
      // edgeRestored() reads it so that such an edge never becomes a membership.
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
      // The text is tested first, so a note without one is not marked as told.
      if (text && tellOnce(note)) {
        emit(at, Change::Noted{std::move(*text)});
        return;
      }
    }
  }
  Track* owner = track(change.from);
  // Leaving before tellOnce() matters: a comment met under a task that is not shown stays untold,
  // and a later edge from a shown task can still bring it in.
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
    // An edge that is not held, being no membership or already removed, must not reach
    // setPending(), which would record a fresh departure for a task that lost nothing.
    if (it == t.moreMemberships.end()) return;
    t.moreMemberships.erase(it);
  }
  // The task stays shown while it is pending; only flushRemovals() takes it off.
  if (!t.hasMembership()) setPending(t, at);
}

void FlowProjection::edgeRestored(Date at, const GraphChange::EdgeRestored& change, bool own) {
  const BoardEdge* found = boardEdge(change.id);
  if (found == nullptr || !found->containment) return;
  // Board and containment come from the record made at creation, as the event names only the edge.
  // A restore brings no rank.
  join(hold(change.id, own), found->board, *found->task, at, std::nullopt);
}

void FlowProjection::join(const GraphID* edge, const GraphID* board, Track& t, Date at,
                          std::optional<double> rank) {
  // Guards against counting an edge twice: after a repeated restore, one removal would otherwise
  // leave a membership that no longer exists and the task would never leave.
  if (!t.holds(*edge)) {
    if (!t.hasMembership()) {
      t.membership = edge;
      t.home = board;
    } else if (t.membership == nullptr) {
      // The first slot was emptied while other edges remained. `home` keeps its earlier board
      // here, and homes() does not read it once heldTwice_ is set.
      t.membership = edge;
      heldTwice_ = true;
    } else {
      t.moreMemberships.push_back(edge);
      heldTwice_ = true;
    }
  }
  // Cancels a departure of the same moment. The task is then still shown, so show() returns at
  // once and the board sees no change.
  clearPending(t);
  show(t, at, rank);
}

// The first showing goes out in a fixed order: added, moved, started, ranked, removed, since the
// later ones name a task the board must already hold. Without a UUID nothing is sent.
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
  // Must be read before the values are dropped below, because `known` refers to them.
  std::optional<Stage> stage = stageOf(known.get("stage"));
  // Never read again: only the stored start is.
  t.createdValues = nullptr;
  if (!t.values.isEmpty()) t.values = JSONObject();
  // An added task needs no move to the queue, so only another stage is sent.
  if (stage && *stage != Stage::queue) {
    emit(at, Change::Moved{id, *stage, std::nullopt});
    resume(t, *stage, at);
  }
  if (rank) emit(at, Change::Ranked{id, *rank});
  // The node was deleted before it came into the scope. It is added and removed at once, so that a
  // later restore of the node has a task to bring back.
  if (t.removed) emit(at, Change::Removed{id});
}

// Keeps `began` in step with the board; the callers have checked that the task has a UUID. Leaving
// the queue at 200 with a stored start of 50 sends a start of 50. A move at 300 to another stage
// outside the queue then finds 50 held and sends nothing. Going back to the queue forgets the
// start.
void FlowProjection::resume(Track& t, Stage stage, Date at) {
  if (stage == Stage::queue) {
    t.began.reset();
    return;
  }
  Date start = t.began.value_or(at);
  t.began = start;
  const std::optional<Date>& stored = t.storedStart;
  if (stored && takesStoredStart(start, *stored)) {
    t.began = *stored;
    emit(at, Change::Started{*t.uuid, *stored});
  }
}

void FlowProjection::setPending(Track& t, Date at) {
  // An older entry is found only through the track's pendingSince, so it has to go before that
  // moment is overwritten.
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
  // With entries at 5, 7 and 9 and `before` at 7, those at 5 and 9 are due and the one at 7 stays.
  // Without a moment both bounds are the end, so everything is due.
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
    // The track is asked again, as the entry only says that the task had no membership when it was
    // recorded.
    if (t->hasMembership() || !t->shown || !t->uuid) continue;
    t->shown = false;
    // Carries the moment the task left, not that of the event that caused the flush.
    emit(at, Change::Removed{*t->uuid});
  }
}

void FlowProjection::consumeAll() {
  // Marking the events as the graph's own lets the tracks point into them instead of copying
  // identifiers and values.
  for (const GraphEvent& event : graph_.graph().events()) consume(event, true);
  endWalk();
}

void FlowProjection::endWalk() {
  pendingAtEnd_.clear();
  // The moments must be copied before the flush below empties pending_. They come out ascending,
  // with one entry for each task, so a moment may repeat.
  for (const auto& entry : pending_) pendingAtEnd_.push_back(entry.first);
  flushRemovals(std::nullopt);
}

// Uses the collecting constructor, so the changes gather in the projection and are moved out
// before it is destroyed.
std::vector<JournalEvent> OvraGraph::flow(const GraphID& scope) const {
  FlowProjection::BoardSet boards;
  for (const Node& board : boardsInScope(scope)) boards.insert(board.id);
  FlowProjection projection(*this, scope, std::move(boards));
  projection.consumeAll();
  return projection.takeOut();
}

}  // namespace ovra
