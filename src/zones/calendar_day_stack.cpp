/*
 * Maps moments to vertical points and back for days stacked in one column. make() checks the input
 * and turns each day into its day start. The constructor derives the covered interval, and y(),
 * date() and segment() measure against it. moved() chains y() and date(), so a drag follows the
 * same bands and caps as a single conversion.
 */
#include "zones/calendar_day_stack.h"

#include <algorithm>
#include <cmath>

#include "zones/calendar_scroll.h"
#include "zones/saturating.h"

namespace ovra {

namespace {

constexpr double kHour = 3600;

}  // namespace

std::optional<CalendarDayStack> CalendarDayStack::make(std::vector<Date> days, double hourHeight,
                                                       double gap, const Calendar& calendar) {
  // The negated comparisons also refuse NaN, which would pass a plain hourHeight <= 0 test.
  if (days.empty() || !(hourHeight > 0) || !std::isfinite(hourHeight) || !(gap >= 0) ||
      !std::isfinite(gap)) {
    return std::nullopt;
  }
  for (Date& day : days) {
    if (!std::isfinite(day)) return std::nullopt;
    day = calendar.startOfDay(day);
  }
  return CalendarDayStack(std::move(days), hourHeight, gap, calendar);
}

CalendarDayStack::CalendarDayStack(std::vector<Date> days, double hourHeight, double gap,
                                   Calendar calendar)
    : days_(std::move(days)), hourHeight_(hourHeight), gap_(gap), calendar_(std::move(calendar)) {
  const Date end = CalendarScroll::add(1, days_.back(), calendar_);
  interval_ = DateInterval{days_.front(), end - days_.front()};
}

std::int64_t CalendarDayStack::index(Date date) const {
  return CalendarScroll::days(days_.front(), date, calendar_);
}

std::int64_t CalendarDayStack::clampedIndex(std::int64_t index) const {
  return std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(days_.size()) - 1);
}

// Gives 23 or 25 on a day with a clock change; the index must already be within the list, as
// nothing checks it here.
double CalendarDayStack::hoursInDay(std::int64_t index) const {
  const Date day = days_[static_cast<std::size_t>(index)];
  return (CalendarScroll::add(1, day, calendar_) - day) / kHour;
}

double CalendarDayStack::y(Date date, bool end) const {
  const Date first = interval_.start;
  const Date last = interval_.end();
  if (date < first) return (date - first) / kHour * hourHeight_ + gap_;
  if (date >= last) return (date - last) / kHour * hourHeight_ + height();
  // Days that are not consecutive can put a moment of the interval past the
  // array; it is then measured from the nearest listed day.
  const std::int64_t i = clampedIndex(index(date));
  const Date day = days_[static_cast<std::size_t>(i)];
  // With 40 points an hour and a gap of 20, midnight of day 1 is 1000 as a start but 980 as an
  // end, the bottom of day 0.
  if (end && i > 0 && date == day) return top(i - 1) + dayHeight();
  // Each day is drawn 24 hours tall, so the 25th hour of a long day stays on its bottom edge
  // instead of running into the next band.
  return top(i) + std::min((date - day) / kHour, 24.0) * hourHeight_;
}

std::int64_t CalendarDayStack::dayIndex(double y) const {
  if (!(pitch() > 0)) return 0;
  return saturating::floorClamped(y / pitch(), 0, static_cast<std::int64_t>(days_.size()) - 1);
}

bool CalendarDayStack::isBand(double y) const {
  if (!(gap_ > 0) || !(y >= 0) || !(y < height())) return false;
  return y - bandTop(dayIndex(y)) < gap_;
}

Date CalendarDayStack::date(double y) const {
  if (y < 0) return interval_.start + (y - gap_) / hourHeight_ * kHour;
  if (y >= height()) return interval_.end() + (y - height()) / hourHeight_ * kHour;
  const std::int64_t i = dayIndex(y);
  // Inside a band y - top(i) is negative and becomes 0, the day's start; the other limit keeps a
  // 23-hour day from yielding a moment of the next day.
  const double hours = std::min(std::max(y - top(i), 0.0) / hourHeight_, hoursInDay(i));
  return days_[static_cast<std::size_t>(i)] + hours * kHour;
}

Date CalendarDayStack::moved(Date date, double distance, bool end) const {
  return this->date(y(date, end) + distance);
}

std::optional<CalendarDaySegment> CalendarDayStack::segment(const DateInterval& v) const {
  const Date a = std::max(v.start, interval_.start);
  const Date b = std::min(v.end(), interval_.end());
  if (v.duration != 0) {
    if (!(b > a)) return std::nullopt;
    return CalendarDaySegment{0, calendar_.startOfDay(a), a, b, a == v.start, b == v.end()};
  }
  // An instant counts at the stack's start but not at its end, which belongs to the following day.
  if (!(v.start >= interval_.start && v.start < interval_.end())) return std::nullopt;
  return CalendarDaySegment{0, calendar_.startOfDay(a), a, v.end(), a == v.start, true};
}

}  // namespace ovra
