#include "model/ovra_graph.h"

#include <unordered_set>
#include <utility>

#include "graph/meta.h"
#include "model/markup.h"
#include "model/role.h"

namespace ovra {

namespace {

constexpr std::string_view kSpacePrefix = "space:";

// The live type node `type`, else null. Role questions read it in place: a
// type record copies the whole schema, and they are asked once per task.
const Node* liveType(const Graph& graph, const GraphID& type) {
  const Node* node = graph.nodes().find(type);
  return node != nullptr && !node->isRemoved() && node->type == Meta::type() ? node : nullptr;
}

bool carries(const Graph& graph, const GraphID& type, std::string_view role) {
  const Node* node = liveType(graph, type);
  return node != nullptr && TypeInfo::has(*node, role);
}

// Whether a node's type carries one role, remembered per type identifier for
// the length of one question: a list of thousands of tasks has few types.
class RoleTest {
 public:
  RoleTest(const Graph& graph, std::string_view role) : graph_(graph), role_(role) {}

  bool operator()(const Node& node) {
    for (const auto& [type, known] : seen_) {
      if (type.sharesStorageWith(node.type) || type == node.type) return known;
    }
    bool result = carries(graph_, node.type, role_);
    seen_.emplace_back(node.type, result);
    return result;
  }

 private:
  const Graph& graph_;
  std::string_view role_;
  std::vector<std::pair<GraphID, bool>> seen_;
};

// The nodes that pass the test, in order, still in the graph's storage: a
// long list is filtered there and only what is kept is copied.
std::vector<const Node*> select(const std::vector<const Node*>& nodes, RoleTest test) {
  std::vector<const Node*> kept;
  for (const Node* node : nodes) {
    if (test(*node)) kept.push_back(node);
  }
  return kept;
}

std::vector<Node> keep(const std::vector<const Node*>& nodes, RoleTest test) {
  const std::vector<const Node*> kept = select(nodes, std::move(test));
  std::vector<Node> copies;
  copies.reserve(kept.size());
  for (const Node* node : kept) copies.push_back(*node);
  return copies;
}

// The children with the role of every space of the workspace, in order.
std::vector<Node> inSpaces(const Graph& graph, std::string_view role) {
  std::vector<Node> result;
  RoleTest test(graph, role);
  for (const Node* space : select(graph.childNodes(Markup::root), RoleTest(graph, Role::space))) {
    for (const Node* node : graph.childNodes(space->id)) {
      if (test(*node)) result.push_back(*node);
    }
  }
  return result;
}

}  // namespace

std::optional<TypeInfo> OvraGraph::type(const Node& node) const { return graph_.type(node.type); }

std::optional<std::string> OvraGraph::role(const Node& node) const {
  const Node* type = liveType(graph_, node.type);
  const JSONValue* roles = type == nullptr ? nullptr : type->values.get(Meta::TypeField::roles);
  if (roles == nullptr || roles->array() == nullptr) return std::nullopt;
  // The first role is the first text of the array, as the type record reads it.
  for (const JSONValue& r : *roles->array()) {
    if (const std::string* text = r.string()) return *text;
  }
  return std::nullopt;
}

bool OvraGraph::has(const Node& node, std::string_view role) const {
  return carries(graph_, node.type, role);
}

bool OvraGraph::isBoard(const GraphID& id) const {
  const Node* node = graph_.nodes().find(id);
  return node != nullptr && !node->isRemoved() && has(*node, Role::board);
}

std::vector<Node> OvraGraph::nodes(std::string_view role) const {
  return graph_.nodesWithRole(role);
}

std::optional<Node> OvraGraph::root() const { return graph_.node(Markup::root); }

std::vector<Node> OvraGraph::children(const GraphID& id, std::string_view role) const {
  return keep(graph_.childNodes(id), RoleTest(graph_, role));
}

std::vector<Node> OvraGraph::spaces() const { return children(Markup::root, Role::space); }
std::vector<Node> OvraGraph::people() const { return children(Markup::root, Role::person); }
std::vector<Node> OvraGraph::groups() const { return children(Markup::root, Role::group); }

std::vector<Node> OvraGraph::boards(const GraphID& in) const { return children(in, Role::board); }
std::vector<Node> OvraGraph::projects(const GraphID& in) const {
  return children(in, Role::project);
}
std::vector<Node> OvraGraph::tasks(const GraphID& on) const { return children(on, Role::task); }

std::vector<Node> OvraGraph::boards() const { return inSpaces(graph_, Role::board); }

std::vector<Node> OvraGraph::projects() const { return inSpaces(graph_, Role::project); }

std::vector<Node> OvraGraph::boardsInScope(const GraphID& scope) const {
  if (std::optional<Node> node = graph_.node(scope); node && has(*node, Role::board)) {
    return {std::move(*node)};
  }
  // Only the identifier "workspace" stands for the whole workspace.
  if (scope == Markup::root) return boards();
  return keep(graph_.descendantNodes(scope), RoleTest(graph_, Role::board));
}

std::optional<Node> OvraGraph::parent(const GraphID& id, std::string_view role) const {
  RoleTest test(graph_, role);
  for (const Node* node : graph_.parentNodes(id)) {
    if (test(*node)) return *node;
  }
  return std::nullopt;
}

std::optional<Node> OvraGraph::space(const GraphID& id) const { return parent(id, Role::space); }

std::optional<RelationInfo> OvraGraph::containment(const GraphID& from, const GraphID& to) const {
  return graph_.containmentRelation(from, to);
}

namespace {

// The first live edge entering `task` from a source accepted by `isSource`
// whose relation is a containment relation.
template <class IsSource>
std::optional<Edge> firstContainmentInto(const Graph& graph, const GraphID& task,
                                         IsSource isSource) {
  std::vector<std::pair<GraphID, bool>> containsByRelation;
  for (Edge& edge : graph.incoming(task)) {
    if (!isSource(edge.from)) continue;
    bool contains = false;
    bool known = false;
    for (const auto& [relation, c] : containsByRelation) {
      if (relation == edge.type) {
        contains = c;
        known = true;
        break;
      }
    }
    if (!known) {
      std::optional<RelationInfo> relation = graph.relation(edge.type);
      contains = relation && relation->contains;
      containsByRelation.emplace_back(edge.type, contains);
    }
    if (contains) return std::move(edge);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Edge> OvraGraph::membershipInScope(const GraphID& task, const GraphID& scope) const {
  std::unordered_set<GraphID, GraphIDHash> boardIDs;
  for (const Node& board : boardsInScope(scope)) boardIDs.insert(board.id);
  if (boardIDs.empty()) return std::nullopt;
  return firstContainmentInto(graph_, task,
                              [&](const GraphID& from) { return boardIDs.contains(from); });
}

std::optional<Edge> OvraGraph::membershipOn(const GraphID& task, const GraphID& board) const {
  return firstContainmentInto(graph_, task, [&](const GraphID& from) { return from == board; });
}

std::string OvraGraph::spaceKey(const GraphID& id) {
  const std::string& raw = id.rawValue();
  if (id.startsWith(kSpacePrefix)) return raw.substr(kSpacePrefix.size());
  return raw;
}

GraphID OvraGraph::spaceID(std::string_view key) {
  if (key.substr(0, kSpacePrefix.size()) == kSpacePrefix) return GraphID(key);
  std::string raw(kSpacePrefix);
  raw += key;
  return GraphID(std::move(raw));
}

}  // namespace ovra
