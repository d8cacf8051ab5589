#include "zones/zone_slots.h"

#include <algorithm>

#include "zones/busy_slots.h"

namespace ovra {

namespace {

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

// Appends the free pieces of `window` that the normal list `busy` leaves,
// walking it from `from`; every interval before `from` must end by the
// window's start. Gives the index of the first interval that ends after the
// window's start (or busy's size), where a later window may begin its walk.
std::size_t appendGaps(const DateInterval& window, const std::vector<DateInterval>& busy, std::size_t from,
                       std::vector<DateInterval>& out) {
  Date cursor = window.start;
  const Date windowEnd = window.end();
  while (from < busy.size() && busy[from].end() <= window.start) ++from;
  for (std::size_t i = from; i < busy.size(); ++i) {
    const DateInterval& b = busy[i];
    if (b.start >= windowEnd) break;
    if (b.start > cursor) out.push_back(between(cursor, b.start));
    cursor = std::max(cursor, b.end());
  }
  if (cursor < windowEnd) out.push_back(between(cursor, windowEnd));
  return from;
}

}  // namespace

std::vector<DateInterval> ZoneSlots::unionOf(std::vector<DateInterval> intervals) {
  std::erase_if(intervals, [](const DateInterval& v) { return !(v.duration > 0); });
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
  std::vector<DateInterval> merged;
  merged.reserve(intervals.size());
  for (const DateInterval& v : intervals) {
    if (!merged.empty() && v.start <= merged.back().end()) {
      DateInterval& last = merged.back();
      last = between(last.start, std::max(last.end(), v.end()));
    } else {
      merged.push_back(v);
    }
  }
  return merged;
}

std::vector<DateInterval> ZoneSlots::gaps(const DateInterval& window,
                                          const std::vector<DateInterval>& busy) {
  std::vector<DateInterval> result;
  appendGaps(window, unionOf(busy), 0, result);
  return result;
}

double ZoneSlots::free(const DateInterval& window, const std::vector<DateInterval>& busy) {
  double sum = 0;
  for (const DateInterval& gap : gaps(window, busy)) sum += gap.duration;
  return sum;
}

std::vector<DateInterval> ZoneSlots::subtract(const std::vector<DateInterval>& a,
                                              const std::vector<DateInterval>& b) {
  // One merge: both lists are normal and the intervals of `a` come in order,
  // so the walk through `b` only moves forward.
  const std::vector<DateInterval> busy = unionOf(b);
  std::vector<DateInterval> result;
  std::size_t from = 0;
  for (const DateInterval& v : unionOf(a)) from = appendGaps(v, busy, from, result);
  return result;
}

std::vector<DateInterval> ZoneSlots::intersect(const std::vector<DateInterval>& a,
                                               const std::vector<DateInterval>& b) {
  const std::vector<DateInterval> left = unionOf(a);
  const std::vector<DateInterval> right = unionOf(b);
  std::vector<DateInterval> result;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < left.size() && j < right.size()) {
    const Date lo = std::max(left[i].start, right[j].start);
    const Date hi = std::min(left[i].end(), right[j].end());
    if (hi > lo) result.push_back(between(lo, hi));
    if (left[i].end() < right[j].end()) {
      ++i;
    } else {
      ++j;
    }
  }
  return result;
}

double ZoneSlots::total(const std::vector<DateInterval>& intervals) {
  double sum = 0;
  for (const DateInterval& v : unionOf(intervals)) sum += v.duration;
  return sum;
}

std::optional<DateInterval> ZoneSlots::earliest(double duration, const DateInterval& window,
                                                const std::vector<DateInterval>& busy,
                                                std::optional<Date> notBefore) {
  return BusySlots(busy).earliest(duration, window, notBefore);
}

}  // namespace ovra
