// AgeBand: the verdict on the age of a task in progress, in this order:
// usual, attention, late, unknown (the age cannot be judged). It has no text
// form; the widget colours attention yellow, late red and the other two with
// the secondary colour.
#ifndef OVRA_BOARD_AGE_BAND_H_
#define OVRA_BOARD_AGE_BAND_H_

namespace ovra {

enum class AgeBand { usual, attention, late, unknown };

}  // namespace ovra

#endif  // OVRA_BOARD_AGE_BAND_H_
