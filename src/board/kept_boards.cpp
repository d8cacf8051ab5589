/*
 * Holds the process-wide list of scopes asked for and a flag for whole walks, writes those scopes'
 * boards as named strings, and reads them back. boardOf() calls asked() and find() before any
 * replay, and walkedWhole() once nothing kept serves. In turn extras() calls boardOf() for each
 * listed scope, so the two files call each other.
 */
#include "board/kept_boards.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "board/board_codec.h"
#include "board/ovra_graph_board.h"
#include "journal/graph_cache.h"

namespace ovra {

namespace {

std::mutex& scopesLock() {
  static std::mutex lock;
  return lock;
}

std::vector<GraphID>& scopes() {
  static std::vector<GraphID>* list = new std::vector<GraphID>();  // usable during exit
  return *list;
}

std::atomic<bool>& walkedWholeFlag() {
  static std::atomic<bool> walked{false};
  return walked;
}

// The prefixes keep a scope's two entries apart: "workspace" gives "board workspace" and "walk
// workspace".
std::string nameOf(const GraphID& scope) { return "board " + scope.rawValue(); }
std::string walkNameOf(const GraphID& scope) { return "walk " + scope.rawValue(); }

}  // namespace

void KeptBoards::asked(const GraphID& scope) {
  const std::lock_guard<std::mutex> guard(scopesLock());
  std::vector<GraphID>& list = scopes();
  for (const GraphID& known : list) {
    if (known.rawValue() == scope.rawValue()) return;
  }
  // Once the list is full a new scope is dropped silently: its board is still made, but extras()
  // won't include it.
  if (list.size() < kMaxScopes) list.push_back(scope);
}

void KeptBoards::walkedWhole() { walkedWholeFlag().store(true, std::memory_order_relaxed); }

bool KeptBoards::takenUp() { return !walkedWholeFlag().load(std::memory_order_relaxed); }

KeptState::Extras KeptBoards::extras(const Graph& graph) {
  std::vector<GraphID> asked;
  {
    const std::lock_guard<std::mutex> guard(scopesLock());
    // Copied so that the lock is released before the loop: boardOf() calls asked(), which takes
    // this same mutex and would deadlock.
    asked = scopes();
  }
  KeptState::Extras out;
  const OvraGraph ovra(graph);
  for (const GraphID& scope : asked) {
    std::string walk;
    std::string form;
    BoardCodec::encode(boardOf(ovra, scope, &walk), form);
    out.insert_or_assign(nameOf(scope), std::move(form));
    if (!walk.empty()) out.insert_or_assign(walkNameOf(scope), std::move(walk));
  }
  return out;
}

std::optional<KeptBoards::Kept> KeptBoards::find(const Graph& graph, const GraphID& scope,
                                                 const TypeSet& types,
                                                 const std::optional<std::string>& defaultType) {
  const GraphCache& cache = GraphCache::shared();
  Kept kept;
  std::shared_ptr<const std::string_view> form = cache.extra(graph, nameOf(scope));
  kept.exact = form != nullptr;
  if (kept.exact) {
    kept.walk = cache.extra(graph, walkNameOf(scope));
  } else {
    form = cache.extraOfOrigin(graph, nameOf(scope));
    kept.walk = cache.extraOfOrigin(graph, walkNameOf(scope));
    // A board from an earlier graph is only a starting point, so it is useless without its walk;
    // an exact one may be returned with a null walk.
    if (!kept.walk) return std::nullopt;
  }
  if (!form) return std::nullopt;
  std::optional<Board> board = BoardCodec::decode(*form, types, defaultType);
  if (!board) return std::nullopt;
  kept.board = std::move(*board);
  return kept;
}

}  // namespace ovra
