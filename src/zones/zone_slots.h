// ZoneSlots: the interval algebra under free time, slot suggestions and
// window budgets. Pure static operations on lists of DateInterval; nothing is
// stored or cached, and none of them fails.
//
// A list is *normal* when its intervals have positive length, are sorted by
// start and neither overlap nor touch. unionOf() makes a list normal; every
// other operation normalises its list arguments through unionOf() first, so
// callers may pass busy times in any order, overlapping, duplicated or empty.
// Intervals that only touch merge into one; results are in time order.
#ifndef OVRA_ZONES_ZONE_SLOTS_H_
#define OVRA_ZONES_ZONE_SLOTS_H_

#include <optional>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct ZoneSlots {
  ZoneSlots() = delete;

  // The normal list covering the same time ("union" is a reserved word).
  static std::vector<DateInterval> unionOf(std::vector<DateInterval> intervals);
  // The free pieces of `window` that `busy` leaves, in time order; each has
  // positive length and lies inside the window.
  static std::vector<DateInterval> gaps(const DateInterval& window,
                                        const std::vector<DateInterval>& busy);
  // Seconds of `window` not covered by `busy`.
  static double free(const DateInterval& window, const std::vector<DateInterval>& busy);
  // The time of `a` not covered by `b`.
  static std::vector<DateInterval> subtract(const std::vector<DateInterval>& a,
                                            const std::vector<DateInterval>& b);
  // The time covered by both (touching intervals give nothing).
  static std::vector<DateInterval> intersect(const std::vector<DateInterval>& a,
                                             const std::vector<DateInterval>& b);
  // Seconds covered, overlaps counted once.
  static double total(const std::vector<DateInterval>& intervals);
  // The first free slot of exactly `duration` seconds inside `window` (not
  // starting before `notBefore` when given); absent when the duration is not
  // positive (NaN included) or nothing fits. A gap exactly that long fits.
  static std::optional<DateInterval> earliest(double duration, const DateInterval& window,
                                              const std::vector<DateInterval>& busy,
                                              std::optional<Date> notBefore = std::nullopt);
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_SLOTS_H_
