#include "board/ovra_graph_board.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/flow_projection.h"
#include "board/kept_boards.h"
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

// The order of UUID's own comparison (bytes first to last), read as two
// big-endian words instead of byte by byte.
struct UUIDLess {
  static std::uint64_t word(const UUID& id, std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, id.bytes().data() + at, sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
  }
  bool operator()(const UUID& a, const UUID& b) const {
    std::uint64_t a0 = word(a, 0), b0 = word(b, 0);
    return a0 != b0 ? a0 < b0 : word(a, 8) < word(b, 8);
  }
};

}  // namespace

namespace {

// The facts a scope above boards reads from the graph as it is after the
// walk (each board's limits, each task's home board) and every scope's
// unfinished blockers, set anew on `result`.
void readFacts(const OvraGraph& ovra, const std::vector<Node>& boards, bool boardScope,
               FlowProjection& projection, Board& result) {
  const Graph& graph = ovra.graph();
  result.boardLimits.clear();
  result.homes.clear();
  result.blockers.clear();
  if (!boardScope) {
    for (const Node& board : boards) result.boardLimits.insert_or_assign(board.id.rawValue(), ovra.limits(board.id));
    // The projection knows each task's board from the replay; only when a
    // task was held twice, or two task nodes read as one UUID, does the
    // graph say which board wins: the later one in board order, then the
    // later child (a stable sort keeps the gathering order among equals).
    std::vector<std::pair<UUID, const GraphID*>> homes;
    homes.reserve(result.items().size());
    bool known = projection.homes(homes);
    auto byUUID = [](const auto& a, const auto& b) { return UUIDLess()(a.first, b.first); };
    if (known) {
      std::sort(homes.begin(), homes.end(), byUUID);
      known = std::adjacent_find(homes.begin(), homes.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) == homes.end();
    }
    if (!known) {
      homes.clear();
      TaskTest isTask(graph);
      for (const Node& board : boards) {
        for (const Node* child : graph.childNodes(board.id)) {
          if (!isTask(*child)) continue;
          if (std::optional<UUID> id = projection.uuidOf(child->id)) homes.emplace_back(*id, &board.id);
        }
      }
      std::stable_sort(homes.begin(), homes.end(), byUUID);
    }
    for (std::size_t i = 0; i < homes.size(); ++i) {
      if (i + 1 < homes.size() && homes[i + 1].first == homes[i].first) continue;
      result.homes.emplace_hint(result.homes.end(), homes[i].first, homes[i].second->rawValue());
    }
  }

  for (const auto& [waiting, blockers] : ovra.unfinishedBlockers()) {
    std::optional<UUID> id = waiting.uuid();
    if (!id || !result.items().contains(*id)) continue;
    std::vector<UUID> list;
    for (const GraphID& blocker : blockers) {
      if (std::optional<UUID> blockerID = blocker.uuid()) list.push_back(*blockerID);
    }
    result.blockers.insert_or_assign(*id, std::move(list));
  }
}

}  // namespace

Board OvraGraph::board(const GraphID& scope) const { return boardOf(*this, scope, nullptr); }

Board boardOf(const OvraGraph& ovra, const GraphID& scope, std::string* walk) {
  TypeSet types = ovra.taskSet(scope);
  ScopeLimits scopeLimits = ovra.scopeLimits(scope);
  bool boardScope = ovra.isBoard(scope);
  std::optional<std::string> defaultType = ovra.defaultTypeKey(scope, types);

  // A board kept from an earlier process for exactly this graph is this
  // board: the history need not be replayed again.
  KeptBoards::asked(scope);
  std::optional<KeptBoards::Kept> kept = KeptBoards::find(ovra.graph(), scope, types, defaultType);
  if (kept && kept->exact && (walk == nullptr || kept->walk)) {
    if (walk != nullptr) walk->append(*kept->walk);
    return std::move(kept->board);
  }
  std::vector<Node> boards = ovra.boardsInScope(scope);
  FlowProjection::BoardSet boardSet;
  for (const Node& board : boards) boardSet.insert(board.id);

  // A board kept for the graph's first events takes up its walk where it
  // ended, when the events since leave what that walk read as it was.
  if (kept && !kept->exact && kept->walk) {
    FlowProjection projection(ovra, scope, boardSet, kept->board, *kept->walk);
    if (projection.consumeRest()) {
      readFacts(ovra, boards, boardScope, projection, kept->board);
      if (walk != nullptr) projection.keep(*walk);
      return std::move(kept->board);
    }
  }

  // The flow is replayed as it is produced, never held as a list. A scope
  // above boards without limits of its own starts from its boards' combined
  // limits: as if changed to them at the first event (whose moment starts
  // the epoch all the same), or without an epoch when none comes.
  Board result({}, std::move(types), std::move(defaultType));
  if (!boardScope && !scopeLimits.isExplicit) result.limits = scopeLimits.limits;
  KeptBoards::walkedWhole();
  FlowProjection projection(ovra, scope, std::move(boardSet), result);
  projection.consumeAll();
  readFacts(ovra, boards, boardScope, projection, result);
  if (walk != nullptr) projection.keep(*walk);
  return result;
}

}  // namespace ovra
