#include "zones/zone_slots.h"

#include <algorithm>

namespace ovra {

namespace {

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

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
  Date cursor = window.start;
  const Date windowEnd = window.end();
  for (const DateInterval& b : unionOf(busy)) {
    if (b.end() <= window.start) continue;
    if (b.start >= windowEnd) break;
    if (b.start > cursor) result.push_back(between(cursor, b.start));
    cursor = std::max(cursor, b.end());
  }
  if (cursor < windowEnd) result.push_back(between(cursor, windowEnd));
  return result;
}

double ZoneSlots::free(const DateInterval& window, const std::vector<DateInterval>& busy) {
  double sum = 0;
  for (const DateInterval& gap : gaps(window, busy)) sum += gap.duration;
  return sum;
}

std::vector<DateInterval> ZoneSlots::subtract(const std::vector<DateInterval>& a,
                                              const std::vector<DateInterval>& b) {
  std::vector<DateInterval> result;
  for (const DateInterval& v : unionOf(a)) {
    std::vector<DateInterval> pieces = gaps(v, b);
    result.insert(result.end(), pieces.begin(), pieces.end());
  }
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
  if (!(duration > 0)) return std::nullopt;
  DateInterval searched = window;
  if (notBefore) {
    if (!(*notBefore < window.end())) return std::nullopt;
    searched = between(std::max(window.start, *notBefore), window.end());
  }
  for (const DateInterval& gap : gaps(searched, busy)) {
    if (gap.duration >= duration) return DateInterval{gap.start, duration};
  }
  return std::nullopt;
}

}  // namespace ovra
