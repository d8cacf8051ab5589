/*
 * Walks the live graph once: each space adds its own entry and then its direct boards, so the
 * spaces and boards come out in matching order.
 */
#include "model/ovra_graph_catalog.h"

#include <optional>
#include <string>

#include "model/markup.h"

namespace ovra {

namespace {

std::string titleOf(const Node& node) { return node.string("title").value_or(std::string()); }

}  // namespace

BoardCatalog OvraGraph::catalog(std::string_view current) const {
  BoardCatalog result;
  result.current = std::string(current);
  for (const Node& space : spaces()) {
    // A space stored as "space:home" gets the key "home"; the same string goes into its boards'
    // entries and links them to it.
    std::string key = OvraGraph::spaceKey(space.id);
    result.spaces.push_back(SpaceInfo{key, titleOf(space), space.type.rawValue()});
    for (const Node& board : boards(space.id)) {
      result.boards.push_back(BoardInfo{board.id.rawValue(), titleOf(board), key, board.type.rawValue(),
                                        board.string(Markup::System::taskType)});
    }
  }
  GraphID currentID(current);
  if (std::optional<Node> node = graph_.node(currentID); node && !isBoard(currentID)) {
    result.scope = BoardInfo{std::string(current), titleOf(*node), std::nullopt, std::nullopt, std::nullopt};
  }
  return result;
}

}  // namespace ovra
