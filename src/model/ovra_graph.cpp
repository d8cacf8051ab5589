#include "model/ovra_graph.h"

#include <unordered_set>
#include <utility>

#include "graph/meta.h"
#include "model/markup.h"
#include "model/role.h"

namespace ovra {

namespace {

constexpr std::string_view kSpacePrefix = "space:";

// The roles array of the live type node `type` (what Graph::type() would
// read as the type's roles), read in place: a type record copies the whole
// schema, and role questions are asked once per task. `found` tells whether
// a live type exists at all; the result is null when it has no roles array.
const JSONValue::Array* rolesOf(const Graph& graph, const GraphID& type, bool& found) {
  const Node* node = graph.nodes().find(type);
  found = node != nullptr && !node->isRemoved() && node->type == Meta::type();
  if (!found) return nullptr;
  const JSONValue* roles = node->values.get(Meta::TypeField::roles);
  return roles == nullptr ? nullptr : roles->array();
}

bool carries(const Graph& graph, const GraphID& type, std::string_view role) {
  bool found = false;
  const JSONValue::Array* roles = rolesOf(graph, type, found);
  if (roles == nullptr) return false;
  for (const JSONValue& r : *roles) {
    const std::string* text = r.string();
    if (text != nullptr && *text == role) return true;
  }
  return false;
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

std::vector<Node> keep(std::vector<Node> nodes, RoleTest test) {
  std::vector<Node> kept;
  kept.reserve(nodes.size());
  for (Node& node : nodes) {
    if (test(node)) kept.push_back(std::move(node));
  }
  return kept;
}

}  // namespace

std::optional<TypeInfo> OvraGraph::type(const Node& node) const { return graph_.type(node.type); }

std::optional<std::string> OvraGraph::role(const Node& node) const {
  bool found = false;
  const JSONValue::Array* roles = rolesOf(graph_, node.type, found);
  if (roles == nullptr) return std::nullopt;
  // The first role is the first text of the array, as the type record reads it.
  for (const JSONValue& r : *roles) {
    if (const std::string* text = r.string()) return *text;
  }
  return std::nullopt;
}

bool OvraGraph::has(const Node& node, std::string_view role) const {
  return carries(graph_, node.type, role);
}

bool OvraGraph::isBoard(const GraphID& id) const {
  std::optional<Node> node = graph_.node(id);
  return node && has(*node, Role::board);
}

std::vector<Node> OvraGraph::nodes(std::string_view role) const {
  return graph_.nodesWithRole(role);
}

std::optional<Node> OvraGraph::root() const { return graph_.node(Markup::root); }

std::vector<Node> OvraGraph::children(const GraphID& id, std::string_view role) const {
  return keep(graph_.children(id), RoleTest(graph_, role));
}

std::vector<Node> OvraGraph::spaces() const { return children(Markup::root, Role::space); }
std::vector<Node> OvraGraph::people() const { return children(Markup::root, Role::person); }
std::vector<Node> OvraGraph::groups() const { return children(Markup::root, Role::group); }

std::vector<Node> OvraGraph::boards(const GraphID& in) const { return children(in, Role::board); }
std::vector<Node> OvraGraph::projects(const GraphID& in) const {
  return children(in, Role::project);
}
std::vector<Node> OvraGraph::tasks(const GraphID& on) const { return children(on, Role::task); }

std::vector<Node> OvraGraph::boards() const {
  std::vector<Node> result;
  RoleTest isBoardNode(graph_, Role::board);
  for (const Node& space : spaces()) {
    for (Node& node : graph_.children(space.id)) {
      if (isBoardNode(node)) result.push_back(std::move(node));
    }
  }
  return result;
}

std::vector<Node> OvraGraph::projects() const {
  std::vector<Node> result;
  RoleTest isProject(graph_, Role::project);
  for (const Node& space : spaces()) {
    for (Node& node : graph_.children(space.id)) {
      if (isProject(node)) result.push_back(std::move(node));
    }
  }
  return result;
}

std::vector<Node> OvraGraph::boardsInScope(const GraphID& scope) const {
  if (std::optional<Node> node = graph_.node(scope); node && has(*node, Role::board)) {
    return {std::move(*node)};
  }
  // Only the identifier "workspace" stands for the whole workspace.
  if (scope == Markup::root) return boards();
  return keep(graph_.descendants(scope), RoleTest(graph_, Role::board));
}

std::optional<Node> OvraGraph::parent(const GraphID& id, std::string_view role) const {
  RoleTest test(graph_, role);
  for (Node& node : graph_.parents(id)) {
    if (test(node)) return std::move(node);
  }
  return std::nullopt;
}

std::optional<Node> OvraGraph::space(const GraphID& id) const { return parent(id, Role::space); }

std::optional<RelationInfo> OvraGraph::containment(const GraphID& from, const GraphID& to) const {
  for (RelationInfo& relation : graph_.relations()) {
    if (relation.contains && relation.from == from && relation.to == to) return std::move(relation);
  }
  return std::nullopt;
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
