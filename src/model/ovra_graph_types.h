// Task types, work-in-progress limits and record schemas of the scopes of an
// OvraGraph (members declared in ovra_graph.h; ScopeLimits is defined here).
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

#include "model/limits.h"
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

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_GRAPH_TYPES_H_
