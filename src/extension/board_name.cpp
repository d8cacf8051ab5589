/*
 * Chooses the shown name by the order of its tests, so the all-boards entry never shows a stored
 * name.
 */
#include "extension/board_name.h"

namespace ovra::BoardName {

std::string string(const BoardInfo& board) {
  if (board.isAll()) return "All Spaces";
  if (board.isMain() && board.name.empty()) return "Main";
  return board.name;
}

}  // namespace ovra::BoardName
