// BoardCodec: a board of a scope in the binary form one process keeps on this
// machine for the next (see kept_boards.h), so that a board replayed once
// from the whole history need not be replayed again.
//
// encode() writes what the replay made: the live and the removed tasks, the
// limits and their epoch, the overrides, the facts the scope board read
// (each board's limits, each task's board, each task's blockers), and an open
// part's cut (Board::Cut). A board has one form: the tasks go in identifier
// order, whatever order its maps hold them in. The record types are not
// written: they come from the graph as it is, so decode() takes them (and
// the default type) from its caller, as the scope board does. decode() reads
// exactly one such form (tasks in that order, and the entries of every sorted
// map, a task's values included, in key order) back into a board equal to
// the one encoded (given the same types), or is absent: it never crashes on
// damaged or hostile bytes (see binary_form.h).
#ifndef OVRA_BOARD_BOARD_CODEC_H_
#define OVRA_BOARD_BOARD_CODEC_H_

#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"

namespace ovra {

class BoardCodec {
 public:
  BoardCodec() = delete;

  static void encode(const Board& board, std::string& out);
  static std::optional<Board> decode(std::string_view bytes, TypeSet types,
                                     std::optional<std::string> defaultType);
};

}  // namespace ovra

#endif  // OVRA_BOARD_BOARD_CODEC_H_
