// AgeSignal: the rhythm's verdict on the age of a task in progress (the
// coloured dot of a task row) and whether a task is stuck. Ages count fixed
// days of 86400 seconds from the task's start, never below 0; an age exactly
// at a threshold belongs to the higher band. Only active tasks can be stuck:
// a waiting task waits on someone else, however old it is.
//
// Board::stuck(at, rhythm), defined with these, lists the stuck tasks of a
// board in inProgress() order.
#ifndef OVRA_BOARD_AGE_SIGNAL_H_
#define OVRA_BOARD_AGE_SIGNAL_H_

#include "board/age_band.h"
#include "board/item.h"
#include "board/rhythm.h"
#include "platform/date.h"

namespace ovra {

struct AgeSignal {
  // unknown unless the task is active or waiting and has a start; otherwise
  // late from stuckDays on, attention from attentionDays on, else usual.
  static AgeBand band(const Item& item, Date at, const Rhythm& rhythm);
  // True when the task is active and its band is late.
  static bool isStuck(const Item& item, Date at, const Rhythm& rhythm);
};

}  // namespace ovra

#endif  // OVRA_BOARD_AGE_SIGNAL_H_
