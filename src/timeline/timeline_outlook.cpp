/*
 * Turns a summary into a finish, a due day and a number of days late, and gives marks outside a
 * visible interval a side and a slot. An outlook is worked out once, in its constructor: the
 * finish first, then the due day, then the lateness that compares the two. Edge placement is
 * separate from this; it ranks the marks of each side first and then answers for each mark in
 * input order.
 */
#include "timeline/timeline_outlook.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "json/hashing.h"

namespace ovra {

namespace {

// The day a moment that ends something belongs to: a midnight ends the day
// before it.
Date dayEndedBy(Date moment, const Calendar& calendar) { return calendar.startOfDay(moment - 1); }

// The order of the cases decides: nothing remaining means done even if forecast dates exist, and a
// forecast needs both p50 and p85, otherwise the plan's end is used.
TimelineOutlook::Finish finishOf(const TimelineSummary& summary, const Calendar& calendar) {
  if (summary.remaining == 0) return TimelineOutlook::Done{};
  if (summary.p50 && summary.p85) {
    // Forecast moments count for the day they fall in, so a p50 at midnight belongs to the day it
    // opens, unlike a plan's end. The maximum keeps the latest day from preceding the likely one.
    return TimelineOutlook::Forecast{calendar.startOfDay(*summary.p50),
                                     calendar.startOfDay(std::max(*summary.p85, *summary.p50))};
  }
  if (summary.planEnd) return TimelineOutlook::Plan{dayEndedBy(*summary.planEnd, calendar)};
  return TimelineOutlook::Unknown{};
}

// The day to hold against the due day. A forecast is judged by its latest day, not its likely one.
// An unknown finish counts as today once the due day has passed, since open work cannot finish
// earlier; before that, and for done work, there is no day.
std::optional<Date> finishDay(const TimelineOutlook::Finish& finish, Date dueDay, Date now,
                              const Calendar& calendar) {
  if (const auto* forecast = std::get_if<TimelineOutlook::Forecast>(&finish)) {
    return forecast->latest;
  }
  if (const auto* plan = std::get_if<TimelineOutlook::Plan>(&finish)) return plan->day;
  if (std::holds_alternative<TimelineOutlook::Unknown>(finish)) {
    Date today = calendar.startOfDay(now);
    if (today > dueDay) return today;
  }
  return std::nullopt;
}

std::optional<std::int64_t> lateness(const TimelineOutlook::Finish& finish,
                                     std::optional<Date> dueDay, Date now,
                                     const Calendar& calendar) {
  if (!dueDay) return std::nullopt;
  std::optional<Date> day = finishDay(finish, *dueDay, now, calendar);
  if (!day || !(*day > *dueDay)) return std::nullopt;
  std::optional<std::int64_t> days = calendar.daysBetween(*dueDay, *day);
  // The finish is already known to be later than the due day, so the result is at least 1, even if
  // the calendar gives no count. Due on the 3rd and finishing on the 7th gives 4.
  return days && *days >= 2 ? *days : 1;
}

std::size_t hashFinish(const TimelineOutlook::Finish& finish) {
  // The alternative's index is the seed, so finishes that carry no day still differ by kind.
  std::size_t seed = finish.index();
  if (const auto* forecast = std::get_if<TimelineOutlook::Forecast>(&finish)) {
    hashing::combine(seed, hashing::ofDouble(forecast->likely));
    hashing::combine(seed, hashing::ofDouble(forecast->latest));
  } else if (const auto* plan = std::get_if<TimelineOutlook::Plan>(&finish)) {
    hashing::combine(seed, hashing::ofDouble(plan->day));
  }
  return seed;
}

// Marks before the interval (earliest first) or after it (latest first),
// equal dates by id; each equal mark's first index.
using SlotMap = std::map<std::pair<std::string, Date>, std::int64_t>;

// Either order puts the mark farthest from the interval in slot 0. After the interval, dates 30,
// 20 and 20 with ids c, b and a give c slot 0, a slot 1 and b slot 2.
SlotMap slotsOf(std::vector<TimelineEdge::Mark> side, bool latestFirst) {
  std::sort(side.begin(), side.end(), [latestFirst](const auto& a, const auto& b) {
    if (a.date != b.date) return latestFirst ? a.date > b.date : a.date < b.date;
    return a.id < b.id;
  });
  SlotMap slots;
  for (std::size_t i = 0; i < side.size(); ++i) {
    // The first index stays for equal marks, yet each repeat still uses up an index: two equal
    // marks followed by another get 0, 0 and 2.
    slots.try_emplace({side[i].id, side[i].date}, static_cast<std::int64_t>(i));
  }
  return slots;
}

}  // namespace

TimelineOutlook::TimelineOutlook(const TimelineSummary& summary, Date now, const Calendar& calendar)
    : finish_(finishOf(summary, calendar)), chance_(summary.chance) {
  // The due day must be set before lateness runs, which otherwise finds none and reports nothing
  // late. A due moment at midnight belongs to the day before.
  if (summary.due) dueDay_ = dayEndedBy(*summary.due, calendar);
  daysLate_ = lateness(finish_, dueDay_, now, calendar);
}

// Needs a due day and a known finish. Done work with a due day is on track whenever it was
// finished, because lateness gives it no day to compare.
bool TimelineOutlook::isOnTrack() const {
  return dueDay_ && !daysLate_ && !std::holds_alternative<Unknown>(finish_);
}

std::optional<Date> TimelineOutlook::latestDay() const {
  if (const auto* forecast = std::get_if<Forecast>(&finish_)) return forecast->latest;
  if (const auto* plan = std::get_if<Plan>(&finish_)) return plan->day;
  return std::nullopt;
}

std::size_t TimelineOutlook::hash() const {
  std::size_t seed = hashFinish(finish_);
  hashing::combine(seed, hashing::ofOptionalDate(dueDay_));
  hashing::combine(seed, daysLate_ ? std::hash<std::int64_t>{}(*daysLate_) + 1 : 0);
  hashing::combine(seed, hashing::ofOptionalDate(chance_));
  return seed;
}

std::size_t TimelineEdge::Mark::hash() const {
  std::size_t seed = hashing::ofText(id);
  hashing::combine(seed, hashing::ofDouble(date));
  return seed;
}

std::size_t TimelineEdge::Placement::hash() const {
  std::size_t seed = mark.hash();
  // The + 1 keeps a side whose value is 0 apart from no side.
  hashing::combine(seed, side ? static_cast<std::size_t>(*side) + 1 : 0);
  hashing::combine(seed, std::hash<std::int64_t>{}(slot));
  return seed;
}

std::vector<TimelineEdge::Placement> TimelineEdge::place(const std::vector<Mark>& marks,
                                                         DateInterval visible) {
  std::vector<Mark> after;
  std::vector<Mark> before;
  for (const Mark& mark : marks) {
    // Both comparisons are strict, so a mark exactly on an edge is inside: with 100 to 200
    // visible, 200 gets no side and slot 0, while 201 is trailing.
    if (mark.date > visible.end()) after.push_back(mark);
    if (mark.date < visible.start) before.push_back(mark);
  }
  SlotMap trailing = slotsOf(std::move(after), true);
  SlotMap leading = slotsOf(std::move(before), false);
  std::vector<Placement> out;
  out.reserve(marks.size());
  for (const Mark& mark : marks) {
    // Only a mark outside is looked up: its date then compares normally.
    std::pair<std::string, Date> key{mark.id, mark.date};
    // These tests must match the ones that filled the two sides; a mark looked up on a side it was
    // not added to would make at() throw.
    if (mark.date > visible.end()) {
      out.push_back({mark, Side::trailing, trailing.at(key)});
    } else if (mark.date < visible.start) {
      out.push_back({mark, Side::leading, leading.at(key)});
    } else {
      out.push_back({mark, std::nullopt, 0});
    }
  }
  return out;
}

}  // namespace ovra
