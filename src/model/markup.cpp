#include "model/markup.h"

#include <utility>

#include "graph/graph.h"
#include "graph/graph_error.h"
#include "graph/graph_event.h"
#include "graph/meta.h"
#include "graph/type_graph_document.h"
#include "model/role.h"

namespace ovra {

JSONValue Markup::base() {
  try {
    return JSONValue::parse(baseText());
  } catch (const JSONParseError&) {
    return JSONValue(JSONObject());
  }
}

const JSONValue& Markup::baseDocument() {
  static const JSONValue document = base();
  return document;
}

Graph Markup::baseGraph() {
  // The document is a constant that the tests perform through the checked
  // path, so its changes are applied here without checking their values
  // again: the one pattern in it would otherwise set up the regular
  // expression engine in every process that creates a workspace.
  const Graph bare;
  Graph graph = bare;
  try {
    for (GraphChange& change : TypeGraphDocument::changes(baseDocument(), bare, false)) {
      graph.apply(GraphEvent(Meta::origin, std::move(change)));
    }
  } catch (const GraphError&) {
    return bare;  // all or nothing, as a checked batch
  }
  return graph;
}

namespace {

// The identifier of the first type carrying the role, else "type:" + role.
GraphID seedType(const Graph& graph, std::string_view role) {
  std::vector<TypeInfo> types = graph.typesWithRole(role);
  if (!types.empty()) return types.front().id;
  return Meta::typeID(role);
}

// The containment edge from `source` to `target` over the first containment
// relation from `fromType` to `toType`, unless one is live already or its
// seed identifier was ever used.
void seedEdge(const Graph& graph, const GraphID& fromType, const GraphID& toType,
              const GraphID& source, const GraphID& target, std::vector<GraphChange>& out) {
  std::optional<RelationInfo> relation = graph.containmentRelation(fromType, toType);
  if (!relation) return;
  for (const Edge& edge : graph.outgoing(source, relation->id)) {
    if (edge.to == target) return;
  }
  std::string raw = "seed:";
  raw += source.rawValue();
  raw += ">";
  raw += target.rawValue();
  GraphID id(std::move(raw));
  if (graph.edges().find(id) != nullptr) return;
  out.push_back(GraphChange::edgeCreated(id, relation->id, source, target, JSONObject()));
}

}  // namespace

std::vector<GraphChange> Markup::seed(const Graph& graph) {
  const GraphID workspaceType = seedType(graph, Role::workspace);
  const GraphID spaceType = seedType(graph, Role::space);
  const GraphID boardType = seedType(graph, Role::board);

  std::vector<GraphChange> out;
  // A node counts as present even when removed: the user's removal stands.
  if (graph.nodes().find(root) == nullptr) {
    out.push_back(GraphChange::nodeCreated(root, workspaceType, JSONObject()));
  }
  if (graph.nodes().find(mainSpace) == nullptr) {
    out.push_back(GraphChange::nodeCreated(mainSpace, spaceType, JSONObject()));
    seedEdge(graph, workspaceType, spaceType, root, mainSpace, out);
  }
  if (graph.nodes().find(mainBoard) == nullptr) {
    out.push_back(GraphChange::nodeCreated(mainBoard, boardType, JSONObject()));
    seedEdge(graph, spaceType, boardType, mainSpace, mainBoard, out);
  }
  return out;
}

Graph Markup::fresh(Date at) {
  Graph graph = baseGraph();
  for (GraphChange& change : seed(graph)) {
    try {
      graph.apply(GraphEvent(at, std::move(change)));
    } catch (const GraphError&) {
      // Skipped; the next change is still applied.
    }
  }
  return graph;
}

}  // namespace ovra
