/*
 * Flattens the workspace's catalogue into a list of choices and hands the chosen identifier to
 * IntentRunner. Suggestions and lookups both rebuild the list, and the host reaches it through two
 * callbacks that turn the choices into its own entity values. Both perform() methods pass on the
 * identifier only, so a choice's name and space serve display.
 */
#include <algorithm>

#include "extension/board_entity.h"
#include "extension/board_name.h"
#include "extension/intent_runner.h"
#include "model/ovra_graph.h"

namespace ovra {

std::vector<BoardEntity> BoardQuery::scopes(const BoardCatalog& catalog) {
  const std::size_t spaceCount = catalog.spaces.size();
  std::vector<BoardEntity> list;
  if (spaceCount > 1 || catalog.boards.size() > 1) {
    // The name can stay unset, because BoardName::string does not read it for the all-boards
    // entry.
    BoardInfo all;
    all.id = std::string(BoardInfo::allID);
    list.push_back({all.id, BoardName::string(all), std::nullopt});
  }
  for (const SpaceInfo& space : catalog.spaces) {
    const std::vector<BoardInfo> boards = catalog.boardsIn(space.id);
    const std::string label = space.name.empty() ? std::string("Main Space") : space.name;
    // Example: space A with two boards and space B with one give five entries: All Spaces, A, A's
    // two boards, B's board. A single space with two boards gives three, none with a subtitle.
    if (spaceCount >= 2 && boards.size() >= 2) {
      list.push_back({OvraGraph::spaceID(space.id).rawValue(), label, std::nullopt});
    }
    for (const BoardInfo& board : boards) {
      list.push_back({board.id, BoardName::string(board),
                      spaceCount >= 2 ? std::optional<std::string>(label) : std::nullopt});
    }
  }
  return list;
}

std::vector<BoardEntity> BoardQuery::scopes() {
  return scopes(IntentRunner::workspace().catalog());
}

std::vector<BoardEntity> BoardQuery::entities(const std::vector<std::string>& ids) const {
  std::vector<BoardEntity> found;
  // Not const, so that a match can be moved out; both tests below run before the move empties the
  // entity.
  for (BoardEntity& entity : scopes()) {
    const bool wanted = std::find(ids.begin(), ids.end(), entity.id) != ids.end();
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const BoardEntity& e) { return e.id == entity.id; });
    if (wanted && !seen) found.push_back(std::move(entity));
  }
  return found;
}

EntityType BoardQuery::entityType() {
  // Captured by value in both callbacks, since they outlive this call.
  const auto represent = [](const std::vector<BoardEntity>& entities) {
    std::vector<IntentEntity> out;
    out.reserve(entities.size());
    for (const BoardEntity& entity : entities) out.push_back(entity.representation());
    return out;
  };
  return EntityType{std::string(BoardEntity::typeName),
                    [represent] { return represent(BoardQuery().suggestedEntities()); },
                    [represent](const std::vector<std::string>& ids) {
                      return represent(BoardQuery().entities(ids));
                    }};
}

IntentResult SelectBoardIntent::perform() const {
  IntentRunner::select(board.id);
  return IntentResult::empty();
}

std::string OvraFocusFilter::displayTitle() const { return board ? board->name : "—"; }

IntentResult OvraFocusFilter::perform() const {
  // Without a board nothing is selected, so no change is announced either.
  if (board) IntentRunner::select(board->id);
  return IntentResult::empty();
}

}  // namespace ovra
