// BusySlots: busy time kept as a normal list (sorted, merged, no empty or
// touching intervals) that grows one interval at a time, for placing slots
// one after another without merging the whole list again for each.
//
// earliest() gives exactly what ZoneSlots::earliest gives over the same busy
// time: the first free slot of a length inside a window, not before a
// moment. It finds the window's first busy interval by halving and then
// walks only the busy intervals the search passes. add() merges an interval
// in logarithmic time (touching intervals merge; one without positive
// length is ignored). A plain value for one caller; nothing here fails.
#ifndef OVRA_ZONES_BUSY_SLOTS_H_
#define OVRA_ZONES_BUSY_SLOTS_H_

#include <map>
#include <optional>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

class BusySlots {
 public:
  // The busy time of `busy`, in any order, overlapping or empty.
  explicit BusySlots(const std::vector<DateInterval>& busy);

  // The first free slot of exactly `duration` seconds inside `window`, not
  // starting before `notBefore` when given; absent when the duration is not
  // positive (NaN included) or nothing fits. A gap exactly that long fits.
  std::optional<DateInterval> earliest(double duration, const DateInterval& window,
                                       std::optional<Date> notBefore = std::nullopt) const;
  // Marks `interval` busy.
  void add(const DateInterval& interval);

 private:
  std::map<Date, Date> byStart_;  // start to end of each busy interval
};

}  // namespace ovra

#endif  // OVRA_ZONES_BUSY_SLOTS_H_
