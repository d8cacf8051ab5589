// TimelineViewport: the scrolling arithmetic of a horizontally scrolling
// timeline. Its bounds are the calendar strip's (zones/scroll_bounds.h).
//
// A view shows a visible interval (the dates inside its room, the on-screen
// width in points) out of a longer window, the whole calendar days laid out
// as scrollable content; the window never leaves the bounds, which reach
// 36525 calendar days either side of the start of today. Every bound and
// window edge is the start of a calendar day, also on a day that has no
// midnight, so bounds and windows always meet. All members are static and
// pure; nothing throws.
#ifndef OVRA_TIMELINE_TIMELINE_VIEWPORT_H_
#define OVRA_TIMELINE_TIMELINE_VIEWPORT_H_

#include <cstdint>

#include "platform/calendar.h"
#include "timeline/timeline_geometry.h"
#include "timeline/timeline_scale.h"
#include "zones/scroll_bounds.h"

namespace ovra {

struct TimelineViewport {
  TimelineViewport() = delete;

  // Calendar days the bounds reach before and after the start of today.
  static constexpr std::int64_t reachDays = kScrollReachDays;
  // Visible lengths by which a window reaches beyond each side of its view.
  static constexpr int pad = 3;

  // Seconds shown at a scale: one day, 14 days, 30 days.
  static double visibleLength(TimelineScale scale);

  // From the start of the day reachDays before today's to the start of the
  // day reachDays after it; an end the calendar cannot reach is today's start.
  static DateInterval bounds(Date now, const Calendar& calendar);

  // The first visible interval: visibleLength from the start of the scale's
  // default interval around `date`, clamped to the bounds of `now`.
  static DateInterval initial(Date date, TimelineScale scale, Date now, const Calendar& calendar);

  // `interval` moved (and if longer, cut to the bounds' length) into `bounds`.
  static DateInterval clamp(DateInterval interval, DateInterval bounds);

  // The window around `visible`: pad visible lengths on each side within the
  // bounds, widened to whole calendar days and at least one calendar day long.
  static DateInterval window(DateInterval visible, DateInterval bounds, const Calendar& calendar);

  // True when `visible` is closer than its own length to an edge of `window`
  // on a side where the window does not yet touch the bounds.
  static bool needsRecentre(DateInterval visible, DateInterval window, DateInterval bounds);

  // The content width at which `room` points show one visible length; `room`
  // itself for a visible length that is not positive.
  static double width(double room, DateInterval window, double visibleLength);

  // The dates between `offset` and `offset + room` over `geometry`; empty at
  // the first when the second is earlier.
  static DateInterval visible(const TimelineGeometry& geometry, double offset, double room);

  // The offset that brings `date` to the leading edge, within 0 ... the
  // geometry's width − room.
  static double offset(Date date, const TimelineGeometry& geometry, double room);

  // `visible` moved by `count` days, weeks of year or months (by scale), its
  // duration kept, clamped to the bounds.
  static DateInterval step(DateInterval visible, std::int64_t count, TimelineScale scale,
                           DateInterval bounds, const Calendar& calendar);

  // The visible interval of `scale` around the middle of `visible`, clamped.
  static DateInterval rescaled(DateInterval visible, TimelineScale scale, DateInterval bounds);

  // The start of the day a view is anchored on: three and a half days in on
  // the week scale, the middle of the view otherwise.
  static Date anchorDay(DateInterval visible, TimelineScale scale, const Calendar& calendar);
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_VIEWPORT_H_
