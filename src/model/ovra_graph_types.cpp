/*
 * Works out which task types, default board and limits apply to a scope, reading the graph afresh
 * at each call. A board is answered from its own node and type, while a wider scope combines the
 * answers of the boards that boardsInScope finds. Default types for wider scopes go through
 * defaultTarget first, and task sets turn the admitted types into records with their schemas. Only
 * those schemas are kept between calls, in the shared SchemaCache.
 */
#include "model/ovra_graph_types.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "model/markup.h"
#include "model/ovra_core_error.h"
#include "model/record_kind.h"
#include "model/role.h"
#include "model/schema_cache.h"
#include "model/workspace_schema.h"
#include "platform/text.h"

namespace ovra {

namespace {

// Stored limits are any 64-bit numbers; sums saturate instead of overflowing
// (the result is clamped to the valid range afterwards anyway).
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    // Addition overflows only when both operands have the same sign, so the sign of b tells which
    // end was crossed: max + 1 stays max, min + -1 stays min.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

}  // namespace

std::vector<TypeInfo> OvraGraph::taskTypes(const GraphID& id) const {
  const Graph& g = graph_;
  std::optional<Node> node = g.node(id);
  if (!node) return g.typesWithRole(Role::task);
  std::vector<TypeInfo> result;
  for (const RelationInfo& relation : g.relationsFrom(node->type)) {
    if (!relation.contains) continue;
    std::optional<TypeInfo> type = g.type(relation.to);
    if (type && type->has(Role::task)) result.push_back(std::move(*type));
  }
  return result;
}

std::optional<TypeInfo> OvraGraph::defaultTaskType(const GraphID& id) const {
  if (isBoard(id)) {
    std::vector<TypeInfo> admitted = taskTypes(id);
    if (admitted.empty()) return std::nullopt;
    // The node is dereferenced unchecked because isBoard has just found it live in the same graph.
    if (std::optional<std::string> wanted = graph_.node(id)->string(Markup::System::taskType)) {
      for (const TypeInfo& type : admitted) {
        if (text::canonicallyEqual(type.key, *wanted)) return type;
      }
    }
    // Reached when the board names no type, or names one it does not admit: the order of its
    // containment relations then decides.
    return admitted.front();
  }
  GraphID target = defaultTarget(id);
  // Only a live board continues: a scope without boards is its own target
  // and must not be asked again.
  if (!isBoard(target)) return std::nullopt;
  // The target is a board, so this call takes the branch above and the recursion stops after one
  // step.
  return defaultTaskType(target);
}

GraphID OvraGraph::defaultTarget(const GraphID& scope) const {
  std::vector<Node> boards = boardsInScope(scope);
  if (boards.empty()) return scope;
  // Hides the member has() inside this method: here it asks whether an identifier is among the
  // scope's boards.
  auto has = [&](const GraphID& id) {
    return std::any_of(boards.begin(), boards.end(), [&](const Node& b) { return b.id == id; });
  };
  if (has(scope)) return scope;
  if (has(Markup::mainBoard)) return Markup::mainBoard;
  return boards.front().id;
}

Limits OvraGraph::limits(const GraphID& id) const {
  std::optional<Node> node = graph_.node(id);
  if (node) {
    if (const JSONValue* value = (*node)[Markup::System::limits]) {
      if (std::optional<Limits> read = Limits::fromJSON(*value)) return *read;
    }
  }
  return Limits::standard();
}

ScopeLimits OvraGraph::scopeLimits(const GraphID& scope) const {
  std::optional<Node> node = graph_.node(scope);
  if (node) {
    if (const JSONValue* value = (*node)[Markup::System::limits]) {
      // The flag true marks limits read from the scope itself; every later return passes false. A
      // value that fromJSON rejects counts as none.
      if (std::optional<Limits> own = Limits::fromJSON(*value)) return ScopeLimits{*own, true};
    }
  }
  if (isBoard(scope)) return ScopeLimits{Limits::standard(), false};
  std::vector<Node> boards = boardsInScope(scope);
  if (boards.empty()) return ScopeLimits{Limits::standard(), false};
  std::int64_t active = 0;
  std::optional<std::int64_t> waiting = 0;
  for (const Node& board : boards) {
    Limits each = limits(board.id);
    active = saturatingAdd(active, each.active);
    // Once reset, the waiting sum stays absent, because this test then fails for every later
    // board. Boards with active 3, waiting 5 and active 2, no waiting give active 5, no waiting.
    if (waiting && each.waiting) {
      waiting = saturatingAdd(*waiting, *each.waiting);
    } else {
      waiting.reset();
    }
  }
  active = std::clamp(active, Limits::range.lowerBound, Limits::range.upperBound);
  if (waiting) waiting = std::min(*waiting, Limits::range.upperBound);
  // Clamping treats each sum separately; if Limits::make still rejects the pair, the scope gets
  // the standard limits and the error does not reach the caller.
  try {
    return ScopeLimits{Limits::make(active, waiting), false};
  } catch (const OvraCoreError&) {
    return ScopeLimits{Limits::standard(), false};
  }
}

TypeSet OvraGraph::taskSet(const GraphID& scope) const {
  std::vector<TypeInfo> types;
  if (isBoard(scope)) {
    types = taskTypes(scope);
  } else {
    std::unordered_set<std::string, text::CanonicalHash, text::CanonicalEqual> seen;
    for (const Node& board : boardsInScope(scope)) {
      for (TypeInfo& type : taskTypes(board.id)) {
        // A key already seen is dropped, so the earlier board's type wins: boards admitting a, b
        // and then b, c yield a, b, c.
        if (seen.insert(type.key).second) types.push_back(std::move(type));
      }
    }
  }
  if (types.empty()) return WorkspaceSchema::standard().space.front().task;
  std::vector<RecordType> records;
  records.reserve(types.size());
  for (const TypeInfo& type : types) records.push_back(RecordType{type.key, schema(type)});
  return TypeSet(RecordKind::task, std::move(records));
}

std::optional<std::string> OvraGraph::defaultTypeKey(const GraphID& scope, const TypeSet& types) const {
  std::optional<TypeInfo> type = defaultTaskType(scope);
  // The set is the caller's, so the default is looked up in it first; a key it lacks gives absent.
  if (!type || types.find(type->key) == nullptr) return std::nullopt;
  return std::move(type->key);
}

RecordSchema OvraGraph::schema(const TypeInfo& type) {
  SchemaCache& cache = SchemaCache::shared();
  if (std::optional<RecordSchema> cached = cache.get(type)) return std::move(*cached);
  RecordSchema parsed = parsedSchema(type);
  cache.set(type, parsed);
  return parsed;
}

RecordSchema OvraGraph::parsedSchema(const TypeInfo& type) {
  RecordKind kind = RecordKind::group;
  for (const std::string& role : type.roles) {
    if (std::optional<RecordKind> k = record_kind::fromRawValue(role)) {
      kind = *k;
      break;
    }
  }
  RecordSchema result;
  if (type.schema) {
    try {
      result = RecordSchema::make(*type.schema, kind, NameSet());
    } catch (const SchemaIssues&) {
      RecordSchema::Reader reader;
      std::optional<RecordSchema> lenient = reader.root(*type.schema);
      if (lenient && reader.problems.empty()) result = std::move(*lenient);
    }
  }
  // Kind and title are set last because a successful reading replaces the whole result; this way
  // the empty schema carries them too.
  result.kind = kind;
  result.title = type.title;
  return result;
}

}  // namespace ovra
