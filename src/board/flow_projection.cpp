#include "board/flow_projection.h"

#include <algorithm>
#include <cmath>

#include "board/limits.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/role.h"
#include "model/task_date.h"

namespace ovra {

namespace {

// A moment stored as a value: only a text reading as an internet date-time.
std::optional<Date> momentOf(const JSONValue* value) {
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return TaskDate::moment(*value->string());
}

std::optional<Stage> stageOf(const JSONValue* value) {
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return stage::fromRawValue(*value->string());
}

bool isSystemKey(const std::string& key) { return !key.empty() && key[0] == '_'; }

// The live node's "text" value when it is a text.
std::optional<std::string> liveText(const Graph& graph, const GraphID& id) {
  const Node* node = graph.nodes().find(id);
  if (node == nullptr || node->isRemoved()) return std::nullopt;
  return node->string("text");
}

}  // namespace

FlowProjection::FlowProjection(OvraGraph graph, GraphID board, BoardSet boards)
    : graph_(std::move(graph)), board_(std::move(board)), boards_(std::move(boards)) {}

FlowProjection::Roles FlowProjection::rolesOf(const GraphID& node) {
  const Node* found = graph_.graph().nodes().find(node);
  if (found == nullptr) return {};
  auto cached = roleCache_.find(found->type);
  if (cached != roleCache_.end()) return cached->second;
  Roles roles;
  if (std::optional<TypeInfo> type = graph_.graph().type(found->type)) {
    roles = Roles{type->has(Role::task), type->has(Role::comment), type->has(Role::note)};
  }
  roleCache_.emplace(found->type, roles);
  return roles;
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
  auto it = tracks_.find(id);
  return it == tracks_.end() ? nullptr : &it->second;
}

std::optional<std::string> FlowProjection::typeKey(const GraphID& type) {
  auto [it, inserted] = typeKeyCache_.try_emplace(type);
  if (inserted) {
    if (std::optional<TypeInfo> info = graph_.graph().type(type)) it->second = std::move(info->key);
  }
  return it->second;
}

void FlowProjection::consume(const GraphEvent& event) {
  Date at = event.at();
  if (!pending_.empty()) flushRemovals(at);
  const GraphChange& change = event.change();
  switch (change.kind()) {
    case GraphChange::Kind::nodeCreated: {
      const auto& created = *change.as<GraphChange::NodeCreated>();
      if (!rolesOf(created.id).task) return;
      Track t;
      t.values = created.values;
      t.type = created.type;
      t.uuid = created.id.uuid();
      tracks_.insert_or_assign(created.id, std::move(t));
      return;
    }
    case GraphChange::Kind::nodePatched:
      nodePatched(at, *change.as<GraphChange::NodePatched>());
      return;
    case GraphChange::Kind::nodeRetyped:
      nodeRetyped(at, *change.as<GraphChange::NodeRetyped>());
      return;
    case GraphChange::Kind::nodeRemoved: {
      Track* t = track(change.subject());
      if (t == nullptr) return;
      t->removed = true;
      if (t->shown && t->uuid) emit(at, Change::Removed{*t->uuid});
      return;
    }
    case GraphChange::Kind::nodeRestored: {
      Track* t = track(change.subject());
      if (t == nullptr) return;
      t->removed = false;
      if (t->shown && t->uuid) emit(at, Change::Restored{*t->uuid});
      return;
    }
    case GraphChange::Kind::edgeCreated:
      edgeCreated(at, *change.as<GraphChange::EdgeCreated>());
      return;
    case GraphChange::Kind::edgePatched:
      edgePatched(at, *change.as<GraphChange::EdgePatched>());
      return;
    case GraphChange::Kind::edgeRemoved:
      edgeRemoved(at, *change.as<GraphChange::EdgeRemoved>());
      return;
    case GraphChange::Kind::edgeRestored:
      edgeRestored(at, *change.as<GraphChange::EdgeRestored>());
      return;
  }
}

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
  for (const JSONObject::Entry& entry : patch) {
    if (entry.value.isNull()) {
      t->values.remove(entry.key);
    } else {
      t->values.set(entry.key, entry.value);
    }
  }
  if (!t->shown || t->removed || !t->uuid) return;
  const UUID& id = *t->uuid;
  if (std::optional<Stage> stage = stageOf(patch.get("stage"))) {
    emit(at, Change::Moved{id, *stage, change.note});
    resume(*t, *stage, at);
  } else if (std::optional<Date> started = momentOf(patch.get(Markup::System::startedAt))) {
    if (t->began && std::fabs(*started - *t->began) >= 1) {
      t->began = *started;
      emit(at, Change::Started{id, *started});
    }
  }
  Change::Values values;
  for (const JSONObject::Entry& entry : patch) {
    if (entry.key == "stage" || isSystemKey(entry.key)) continue;
    values.insert_or_assign(entry.key, entry.value);
  }
  if (!values.empty()) emit(at, Change::Patched{id, std::move(values)});
  if (std::optional<Date> until = momentOf(patch.get(Markup::System::keptUntil))) {
    emit(at, Change::Kept{id, *until});
  }
}

void FlowProjection::nodeRetyped(Date at, const GraphChange::NodeRetyped& change) {
  Track* t = track(change.id);
  if (t == nullptr) return;
  t->type = change.type;
  if (t->shown && t->uuid) emit(at, Change::Retyped{*t->uuid, typeKey(change.type)});
}

void FlowProjection::edgeCreated(Date at, const GraphChange::EdgeCreated& change) {
  if (!isContainment(change.type)) return;
  bool fromBoard = boards_.contains(change.from);
  if (fromBoard) {
    if (Track* t = track(change.to)) {
      std::optional<double> rank;
      if (const JSONValue* value = change.values.get(Markup::System::rank)) rank = value->number();
      join(change.id, change.to, *t, at, rank);
      return;
    }
    if (rolesOf(change.to).note) {
      std::optional<std::string> text = liveText(graph_.graph(), change.to);
      if (text && told_.insert(change.to).second) {
        emit(at, Change::Noted{std::move(*text)});
        return;
      }
    }
  }
  Track* owner = track(change.from);
  if (owner == nullptr || !owner->shown || !owner->uuid) return;
  if (!rolesOf(change.to).comment) return;
  std::optional<std::string> text = liveText(graph_.graph(), change.to);
  if (text && told_.insert(change.to).second) emit(at, Change::Commented{*owner->uuid, std::move(*text)});
}

void FlowProjection::edgePatched(Date at, const GraphChange::EdgePatched& change) {
  const Edge* edge = graph_.graph().edges().find(change.id);
  if (edge == nullptr || !boards_.contains(edge->from)) return;
  Track* t = track(edge->to);
  if (t == nullptr || !t->shown || !t->uuid) return;
  const JSONValue* value = change.values.get(Markup::System::rank);
  if (value == nullptr) return;
  if (std::optional<double> rank = value->number()) emit(at, Change::Ranked{*t->uuid, *rank});
}

void FlowProjection::edgeRemoved(Date at, const GraphChange::EdgeRemoved& change) {
  const Edge* edge = graph_.graph().edges().find(change.id);
  if (edge == nullptr || !boards_.contains(edge->from)) return;
  Track* t = track(edge->to);
  if (t == nullptr) return;
  auto it = std::find(t->memberships.begin(), t->memberships.end(), change.id);
  if (it == t->memberships.end()) return;
  t->memberships.erase(it);
  if (t->memberships.empty()) setPending(edge->to, *t, at);
}

void FlowProjection::edgeRestored(Date at, const GraphChange::EdgeRestored& change) {
  const Edge* edge = graph_.graph().edges().find(change.id);
  if (edge == nullptr || !boards_.contains(edge->from)) return;
  Track* t = track(edge->to);
  if (t == nullptr || !isContainment(edge->type)) return;
  GraphID task = edge->to;
  join(change.id, task, *t, at, std::nullopt);
}

void FlowProjection::join(const GraphID& edge, const GraphID& task, Track& t, Date at,
                          std::optional<double> rank) {
  if (std::find(t.memberships.begin(), t.memberships.end(), edge) == t.memberships.end()) {
    t.memberships.push_back(edge);
  }
  clearPending(task, t);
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
  for (const JSONObject::Entry& entry : t.values) {
    if (entry.key == "title") {
      if (const std::string* text = entry.value.string()) title = *text;
    } else if (entry.key != "stage" && !isSystemKey(entry.key)) {
      extra.insert_or_assign(entry.key, entry.value);
    }
  }
  std::optional<Change::Values> values;
  if (!extra.empty()) values = std::move(extra);
  emit(at, Change::Added{id, std::move(title), std::move(values), typeKey(t.type)});
  std::optional<Stage> stage = stageOf(t.values.get("stage"));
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
  std::optional<Date> stored = momentOf(t.values.get(Markup::System::startedAt));
  if (stored && std::fabs(*stored - start) >= 1) {
    t.began = *stored;
    emit(at, Change::Started{*t.uuid, *stored});
  }
}

void FlowProjection::setPending(const GraphID& task, Track& t, Date at) {
  clearPending(task, t);
  t.pendingSince = at;
  pending_.emplace(at, task);
}

void FlowProjection::clearPending(const GraphID& task, Track& t) {
  if (!t.pendingSince) return;
  pending_.erase({*t.pendingSince, task});
  t.pendingSince.reset();
}

void FlowProjection::flushRemovals(std::optional<Date> before) {
  if (pending_.empty()) return;
  // Entries recorded at `before` stay; everything else goes, in order.
  auto low = before ? pending_.lower_bound(*before) : pending_.end();
  auto high = before ? pending_.upper_bound(*before) : pending_.end();
  std::vector<std::pair<Date, GraphID>> due(pending_.begin(), low);
  due.insert(due.end(), high, pending_.end());
  pending_.erase(high, pending_.end());
  pending_.erase(pending_.begin(), low);
  for (auto& [at, task] : due) {
    Track* t = track(task);
    if (t == nullptr) continue;
    t->pendingSince.reset();
    if (!t->memberships.empty() || !t->shown || !t->uuid) continue;
    t->shown = false;
    emit(at, Change::Removed{*t->uuid});
  }
}

std::vector<JournalEvent> OvraGraph::flow(const GraphID& scope) const {
  FlowProjection::BoardSet boards;
  for (const Node& board : boardsInScope(scope)) boards.insert(board.id);
  FlowProjection projection(*this, scope, std::move(boards));
  for (const GraphEvent& event : graph_.events()) projection.consume(event);
  projection.flushRemovals(std::nullopt);
  return projection.takeOut();
}

}  // namespace ovra
