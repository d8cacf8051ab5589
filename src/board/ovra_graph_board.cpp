#include "board/ovra_graph_board.h"

#include <unordered_map>

#include "board/flow_projection.h"
#include "board/ovra_graph_dependencies.h"
#include "model/ovra_graph_types.h"
#include "model/role.h"

namespace ovra {

namespace {

// Whether a node's type carries the role "task", asked once per type: a
// scope may hold tens of thousands of tasks of a handful of types.
class TaskTest {
 public:
  explicit TaskTest(const Graph& graph) : graph_(graph) {}
  bool operator()(const Node& node) {
    auto [it, inserted] = known_.try_emplace(node.type, false);
    if (inserted) {
      std::optional<TypeInfo> type = graph_.type(node.type);
      it->second = type && type->has(Role::task);
    }
    return it->second;
  }

 private:
  const Graph& graph_;
  std::unordered_map<GraphID, bool, GraphIDHash> known_;
};

}  // namespace

Board OvraGraph::board(const GraphID& scope) const {
  TypeSet types = taskSet(scope);
  ScopeLimits scopeLimits = this->scopeLimits(scope);
  bool boardScope = isBoard(scope);

  std::optional<std::string> defaultType;
  if (std::optional<TypeInfo> type = defaultTaskType(scope); type && types.find(type->key) != nullptr) {
    defaultType = type->key;
  }

  // The flow is replayed as it is produced, never held as a list. A scope
  // above boards without limits of its own starts from its boards' combined
  // limits: dated at the first event, or without an epoch when none comes.
  Board result({}, std::move(types), std::move(defaultType));
  bool combined = !boardScope && !scopeLimits.isExplicit;
  bool first = true;
  FlowProjection::project(*this, scope, [&](JournalEvent&& event) {
    if (first) {
      first = false;
      if (combined) result.apply(JournalEvent(event.at, Change::LimitsChanged{scopeLimits.limits}));
    }
    result.apply(event);
  });
  if (first && combined) result.limits = scopeLimits.limits;

  if (!boardScope) {
    TaskTest isTask(graph_);
    for (const Node& board : boardsInScope(scope)) {
      result.boardLimits.insert_or_assign(board.id.rawValue(), limits(board.id));
      for (const Node* child : graph_.childNodes(board.id)) {
        if (!isTask(*child)) continue;
        if (std::optional<UUID> id = child->id.uuid()) result.homes.insert_or_assign(*id, board.id.rawValue());
      }
    }
  }

  for (const auto& [waiting, blockers] : unfinishedBlockers()) {
    std::optional<UUID> id = waiting.uuid();
    if (!id || !result.items().contains(*id)) continue;
    std::vector<UUID> list;
    for (const GraphID& blocker : blockers) {
      if (std::optional<UUID> blockerID = blocker.uuid()) list.push_back(*blockerID);
    }
    result.blockers.insert_or_assign(*id, std::move(list));
  }
  return result;
}

}  // namespace ovra
