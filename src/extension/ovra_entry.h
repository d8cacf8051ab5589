// OvraEntry: one entry of the board widget's timeline, what the widget views
// draw: the moment it stands for, the board shown, that board's flow metrics
// at the moment, the board's display name (only when the workspace has more
// than one board) and the rhythm that colours the ages.
//
// A value. The board is held immutable and shared between copies, so the
// twelve entries of a timeline cost one board, not twelve.
#ifndef OVRA_EXTENSION_OVRA_ENTRY_H_
#define OVRA_EXTENSION_OVRA_ENTRY_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/board.h"
#include "board/flow_metrics.h"
#include "board/rhythm.h"
#include "platform/date.h"

namespace ovra {

struct OvraEntry {
  Date date = 0;
  std::shared_ptr<const Board> sharedBoard;
  FlowMetrics metrics;
  std::optional<std::string> boardName;
  Rhythm rhythm;

  OvraEntry(Date date, std::shared_ptr<const Board> board, FlowMetrics metrics,
            std::optional<std::string> boardName, Rhythm rhythm)
      : date(date),
        sharedBoard(std::move(board)),
        metrics(std::move(metrics)),
        boardName(std::move(boardName)),
        rhythm(rhythm) {}

  // The board shown; never null.
  const Board& board() const { return *sharedBoard; }
};

}  // namespace ovra

#endif  // OVRA_EXTENSION_OVRA_ENTRY_H_
