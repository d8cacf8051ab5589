// Recurrence: the rule that says on which days a schedule or a window
// applies. A plain value; the memberwise form stores anything unchecked.
//
//  - from / until: first and last day (inclusive day keys), each optional;
//  - weekdays: the days of the week that match; empty means all seven;
//  - everyWeeks: 1 = every week; n >= 2 = every n-th week counted in whole
//    days from the week of `anchor` (else of `from`), so the cycle runs on
//    across year ends whatever the week numbering; without either reference
//    day a rule with n >= 2 matches no day;
//  - except: day keys that never match.
// Day keys compare as texts, which orders valid keys by date.
//
// Matching asks the calendar passed in for weekdays and week starts (its
// first weekday groups the days of a week). Nothing here throws: a day the
// calendar cannot place does not match.
#ifndef OVRA_ZONES_RECURRENCE_H_
#define OVRA_ZONES_RECURRENCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_value.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/weekday.h"

namespace ovra {

struct Recurrence {
  // Day keys in text order; looked up by any text view.
  using DayKeys = std::set<std::string, std::less<>>;

  std::optional<std::string> from = {};
  std::optional<std::string> until = {};
  std::set<Weekday> weekdays = {};
  std::int64_t everyWeeks = 1;
  std::optional<std::string> anchor = {};
  DayKeys except = {};

  // The rule that matches every day: nothing set, everyWeeks 1.
  static Recurrence always() { return Recurrence{}; }
  // True exactly when the rule equals always().
  bool isEmpty() const { return *this == always(); }

  // Reads a rule from the flat values of a schedule or window node, dropping
  // what does not read and reporting nothing: "from", "until", "anchor" when
  // a valid day key; "weekdays" the known names of an array; "everyWeeks"
  // the integer part of a number (below 2 reads as 1; beyond the 64-bit
  // range as the largest value); "except" the valid day keys of an array.
  static Recurrence fromValues(const JSONObject& values);

  // The six pairs that store the rule in node values, in the order of
  // ScheduleField::condition; null stands for a condition that is not set
  // (weekdays sorted mon ... sun, everyWeeks only from 2, except sorted).
  std::vector<std::pair<std::string, JSONValue>> values() const;

  // Whether the rule matches the day named both by its key and by a moment
  // of it in `calendar` (the caller makes them agree).
  bool matches(std::string_view key, Date day, const Calendar& calendar) const;
  // The same with the key of the moment's day.
  bool matches(Date day, const Calendar& calendar) const;

  std::size_t hash() const;
  friend bool operator==(const Recurrence&, const Recurrence&) = default;
};

}  // namespace ovra

template <>
struct std::hash<ovra::Recurrence> {
  std::size_t operator()(const ovra::Recurrence& r) const noexcept { return r.hash(); }
};

#endif  // OVRA_ZONES_RECURRENCE_H_
