// Task types, work-in-progress limits and record schemas of the scopes of an
// OvraGraph.
//
// A board admits the task-role types that a containment relation from its
// type reaches; its default task type is named by its "_taskType" key; its
// limits are its "_limits" value. A scope that is not a board (a space, a
// project, the whole workspace) borrows types and limits from its boards.
// A type's record schema is read from its "schema" value and kept in
// SchemaCache::shared(). Nothing here fails: unreadable limits fall back to
// the standard limits, an unreadable schema to the empty schema of the type's
// kind, an unknown identifier to the catalog's task types, an absent default
// type, itself as target and the standard limits.
#ifndef OVRA_MODEL_OVRA_GRAPH_TYPES_H_
#define OVRA_MODEL_OVRA_GRAPH_TYPES_H_

#include <optional>
#include <vector>

#include "board/limits.h"
#include "graph/graph_id.h"
#include "graph/type_info.h"
#include "model/ovra_graph.h"
#include "model/record_schema.h"
#include "model/type_set.h"

namespace ovra {

// The limits that govern a scope, and whether they are the scope's own.
struct ScopeLimits {
  Limits limits;
  bool isExplicit = false;
  friend bool operator==(const ScopeLimits&, const ScopeLimits&) = default;
};

// The task types admitted below the node, in catalog order of the
// containment relations from its type (a type reached twice is listed
// twice); every task-role type of the catalog when the node is not live.
std::vector<TypeInfo> taskTypes(const OvraGraph& graph, const GraphID& id);

// The type a new task of the scope gets when none is chosen: for a board, the
// admitted type whose key is its "_taskType", else its first admitted type;
// for another scope, that of its default target board; else absent.
std::optional<TypeInfo> defaultTaskType(const OvraGraph& graph, const GraphID& id);

// The board that receives new tasks of the scope: a board itself; "main" when
// it is among the scope's boards; else the first of them; the scope itself
// when it has none.
GraphID defaultTarget(const OvraGraph& graph, const GraphID& scope);

// The node's own "_limits", else the standard limits.
Limits limits(const OvraGraph& graph, const GraphID& id);

// The scope's own limits (explicit), else for a board the standard limits,
// else the sum of its boards' limits clamped to the valid range (the waiting
// sum absent as soon as one board has none), else the standard limits.
ScopeLimits scopeLimits(const OvraGraph& graph, const GraphID& scope);

// The task types of the scope with their schemas, keyed by type key (the
// first type of each key); the standard workspace schema's first task set
// when the scope admits none.
TypeSet taskSet(const OvraGraph& graph, const GraphID& scope);

// The record schema of a type, through SchemaCache::shared().
RecordSchema schema(const TypeInfo& type);

// The record schema read from the type's "schema" value without the cache:
// strictly, else leniently (a clean reading that breaks the contract), else
// the empty schema; its kind is the first record-kind role of the type (group
// when none) and its title the type's title.
RecordSchema parsedSchema(const TypeInfo& type);

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_GRAPH_TYPES_H_
