// OvraGraph: the domain's view of one workspace graph. It answers the
// domain's structural questions by role (see Role), never by type identifier:
// which nodes play a role, which spaces, boards, projects, tasks, people and
// groups the workspace holds, which boards a scope stands for, which
// containment edge makes a task a member of a board.
//
// The hierarchy is read from containment edges (relations with `contains`):
// the root "workspace" holds spaces, people and groups; a space holds boards
// and projects; a board holds tasks. Each level is recognised by the role of
// the child's type; a node whose type carries several roles counts for each
// (events are found among tasks). A node whose type names no live type plays
// no role and is invisible to every list here.
//
// The view is a value wrapping one Graph (a copy costs O(1), copies are
// independent) and holds no cache or index: every answer is computed from the
// graph at the time of the call. Questions never fail: a missing identifier
// gives an empty list, false or absent. Every list has a fixed order taken
// from the graph's insertion order. Other facets of the view (colours and
// coordinates, the board catalogue, task types, limits and schemas) are
// members declared here and described, defined and given their value types in
// their own files: ovra_graph_colors.h, ovra_graph_catalog.h and
// ovra_graph_types.h here; board/ovra_graph_dependencies.h (task
// dependencies), board/flow_projection.h (the flow of a scope),
// board/ovra_graph_board.h (the board of a scope) and board/flow_translator.h
// (board events as graph changes) in the board folder. Include the facet's
// header to call it.
#ifndef OVRA_MODEL_OVRA_GRAPH_H_
#define OVRA_MODEL_OVRA_GRAPH_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/date.h"
#include "graph/edge.h"
#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_event.h"
#include "graph/graph_id.h"
#include "graph/graph_transaction.h"
#include "graph/node.h"
#include "graph/relation_info.h"
#include "graph/type_info.h"

namespace ovra {

// The value types of the facets, defined in the facet headers.
struct Coordinate;
struct BoardCatalog;
struct Limits;
struct ScopeLimits;
class TypeSet;
class RecordSchema;
struct TimelineDependency;
class BlockerMap;
struct JournalEvent;
class Board;
class Change;

class OvraGraph {
 public:
  explicit OvraGraph(Graph graph) : graph_(std::move(graph)) {}

  // The wrapped graph (copy it to keep it: copies are O(1)).
  const Graph& graph() const { return graph_; }

  // ---- Change (the only mutating operations) ----
  // Hands the events to the graph's replay loop; failures are counted there.
  void replay(std::span<const GraphEvent> events) { graph_.replay(events); }
  // Performs the batch on the graph and returns its transaction. Throws the
  // GraphError of the graph's perform; the view is then unchanged.
  GraphTransaction perform(const std::vector<GraphChange>& changes, Date at) {
    return graph_.perform(changes, at);
  }

  // ---- One node or type ----
  // The live type of the node's type identifier, else absent.
  std::optional<TypeInfo> type(const Node& node) const;
  // The first of the node's type's roles; absent when the type is missing or
  // has no roles.
  std::optional<std::string> role(const Node& node) const;
  // True when the node's type is found and carries the role.
  bool has(const Node& node, std::string_view role) const;
  // True when `id` names a live node whose type carries the role "board".
  bool isBoard(const GraphID& id) const;
  // The live nodes of every type carrying the role, type by type in catalog
  // order.
  std::vector<Node> nodes(std::string_view role) const;
  // The live node "workspace", else absent.
  std::optional<Node> root() const;

  // ---- Hierarchy ----
  // The containment children of `id` whose type carries the role, in the
  // order of Graph::children (first containment edge, each child once).
  std::vector<Node> children(const GraphID& id, std::string_view role) const;
  // The children of the root with the role space / person / group.
  std::vector<Node> spaces() const;
  std::vector<Node> people() const;
  std::vector<Node> groups() const;
  // The children of `id` with the role board / project / task.
  std::vector<Node> boards(const GraphID& in) const;
  std::vector<Node> projects(const GraphID& in) const;
  std::vector<Node> tasks(const GraphID& on) const;
  // The boards (projects) of each space of spaces(), space by space. Only
  // boards sitting directly in a space directly in the root are listed.
  std::vector<Node> boards() const;
  std::vector<Node> projects() const;
  // The boards a scope stands for: a live board alone; for "workspace",
  // boards(); otherwise the boards among the scope's descendants, breadth
  // first (a space's boards inside its projects included).
  std::vector<Node> boardsInScope(const GraphID& scope) const;

  // ---- Ancestry and membership ----
  // The first containment parent of `id` whose type carries the role.
  std::optional<Node> parent(const GraphID& id, std::string_view role) const;
  // parent(id, "space").
  std::optional<Node> space(const GraphID& id) const;
  // The first relation in catalog order that is a containment from exactly
  // the type `from` to exactly the type `to` (an any-type end never matches).
  std::optional<RelationInfo> containment(const GraphID& from, const GraphID& to) const;
  // The first live containment edge entering the task from one of the
  // boards of boardsInScope(scope).
  std::optional<Edge> membershipInScope(const GraphID& task, const GraphID& scope) const;
  // The first live containment edge entering the task from exactly `board`
  // (not checked to be a board).
  std::optional<Edge> membershipOn(const GraphID& task, const GraphID& board) const;

  // ---- Space identifiers ----
  // The text after "space:" when `id` begins with it, else the text as is.
  static std::string spaceKey(const GraphID& id);
  // The text when it begins with "space:", else "space:" followed by it.
  static GraphID spaceID(std::string_view key);

  // ---- Colours and coordinates (ovra_graph_colors.h) ----
  // The colour text that applies to the node: its own valid "color", else for
  // a board its space's own colour; else absent.
  std::optional<std::string> tint(const GraphID& id) const;
  // The node's "latitude" and "longitude" when both are numbers in range.
  std::optional<Coordinate> coordinate(const GraphID& id) const;

  // ---- Board catalogue (ovra_graph_catalog.h) ----
  // The spaces and boards of the workspace, and `current` with its scope entry
  // when it names a live node that is no board.
  BoardCatalog catalog(std::string_view current) const;

  // ---- Task types, limits and schemas (ovra_graph_types.h) ----
  // The task types admitted below the node, in catalog order of the
  // containment relations from its type (a type reached twice is listed
  // twice); every task-role type of the catalog when the node is not live.
  std::vector<TypeInfo> taskTypes(const GraphID& id) const;
  // The type a new task of the scope gets when none is chosen: for a board, the
  // admitted type whose key is its "_taskType", else its first admitted type;
  // for another scope, that of its default target board; else absent.
  std::optional<TypeInfo> defaultTaskType(const GraphID& id) const;
  // The board that receives new tasks of the scope: a board itself; "main" when
  // it is among the scope's boards; else the first of them; the scope itself
  // when it has none.
  GraphID defaultTarget(const GraphID& scope) const;
  // The node's own "_limits", else the standard limits.
  Limits limits(const GraphID& id) const;
  // The scope's own limits (explicit), else for a board the standard limits,
  // else the sum of its boards' limits clamped to the valid range (the waiting
  // sum absent as soon as one board has none), else the standard limits.
  ScopeLimits scopeLimits(const GraphID& scope) const;
  // The task types of the scope with their schemas, keyed by type key (the
  // first type of each key); the standard workspace schema's first task set
  // when the scope admits none.
  TypeSet taskSet(const GraphID& scope) const;
  // The key of the scope's default task type (defaultTaskType) when `types`
  // (its taskSet) admits it: the default type of the scope's board.
  std::optional<std::string> defaultTypeKey(const GraphID& scope, const TypeSet& types) const;
  // The record schema of a type, through SchemaCache::shared().
  static RecordSchema schema(const TypeInfo& type);
  // The record schema read from the type's "schema" value without the cache:
  // strictly, else leniently (a clean reading that breaks the contract), else
  // the empty schema; its kind is the first record-kind role of the type (group
  // when none) and its title the type's title.
  static RecordSchema parsedSchema(const TypeInfo& type);

  // ---- Task dependencies (board/ovra_graph_dependencies.h) ----
  // The relation from any type to any type with the key "waitsFor", else
  // absent (then there are no dependencies).
  std::optional<RelationInfo> dependencyRelation() const;
  // Every live dependency edge, in creation order.
  std::vector<TimelineDependency> dependencies() const;
  // The live dependency edges leaving (entering) the task, in creation order.
  std::vector<TimelineDependency> dependencies(const GraphID& task) const;
  std::vector<TimelineDependency> dependents(const GraphID& task) const;
  // The blockers of the task's unsatisfied dependencies, each once, in order.
  std::vector<GraphID> blockers(const GraphID& task) const;
  // True when blockers(task) is not empty.
  bool isBlocked(const GraphID& task) const;
  // Waiting task → its unsatisfied blockers, for every task that has any.
  BlockerMap unfinishedBlockers() const;
  // Plans the dependency edge "wait:W>B" from `waiting` to `blocker`: nothing
  // when a live dependency edge between them exists, the edge's restore when
  // it was removed, else its creation. Throws TimelineError
  // (noDependencyRelation, notTask, selfDependency, cycle); plans nothing then.
  std::vector<GraphChange> addDependency(const GraphID& waiting, const GraphID& blocker) const;
  // Plans the removal of every live dependency edge from `waiting` to
  // `blocker`, in creation order. Never fails.
  std::vector<GraphChange> removeDependency(const GraphID& waiting, const GraphID& blocker) const;

  // ---- Flow of a scope (board/flow_projection.h) ----
  // The graph's whole history as the board events of the scope's tasks, in
  // replay order. Never fails.
  std::vector<JournalEvent> flow(const GraphID& scope) const;

  // ---- Board of a scope (board/ovra_graph_board.h) ----
  // The board of a board, a space or "workspace": the flow replayed, with
  // the scope's task types, default type and limits, and for a scope above
  // boards each board's limits and each task's home; every task's unfinished
  // blockers. Never fails.
  Board board(const GraphID& scope) const;

  // ---- Board events as graph changes (board/flow_translator.h) ----
  // The graph changes for the events, in order, translated on a scratch copy
  // so that each event sees what the earlier ones made. `on` is the scope the
  // board was built for, `after` the board as the events left it, `target`
  // the board that receives new tasks and notes (defaultTarget(on) when
  // absent). Throws OvraCoreError and plans nothing then.
  std::vector<GraphChange> changes(std::span<const JournalEvent> events, const GraphID& on,
                                   const Board& after,
                                   const std::optional<GraphID>& target = std::nullopt) const;
  // The graph changes of one board change (a step of changes()). Throws
  // OvraCoreError.
  std::vector<GraphChange> translate(const Change& change, const GraphID& on, const GraphID& target,
                                     const Board& after) const;
  // The edge changes that make the node's reference property `key` (a
  // non-containment relation of its type) name exactly `value`: a text, an
  // array of texts, anything else for none. Never fails.
  std::vector<GraphChange> referenceChanges(const GraphID& node, const TypeInfo& type, std::string_view key,
                                            const JSONValue& value) const;
  // Retypes the node, carrying its edges over to the new type's relations of
  // the same keys. Never fails.
  std::vector<GraphChange> retype(const GraphID& node, const GraphID& type) const;
  // The node's plain values patched (changed keys only, null removes) with
  // the note, its reference properties relinked. Never fails.
  std::vector<GraphChange> patch(const GraphID& node, const std::map<std::string, JSONValue>& values,
                                 const std::optional<std::string>& note = std::nullopt) const;

  friend bool operator==(const OvraGraph&, const OvraGraph&) = default;

 private:
  // True when `task` reaches `other` over live dependency edges (a chain of
  // waits), whatever the stages.
  bool waits(const GraphID& task, const GraphID& other, const RelationInfo& relation) const;

  Graph graph_;
};

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_GRAPH_H_
