// ScheduleSpec and ZoneSpec: a schedule and its time windows described by
// titles instead of graph identifiers. It is the schedule document (a JSON
// object read by fromJSON() and written by json()), the form of the built-in
// templates, and the form in which a stored schedule is read back for
// editing (scheduleSpec() in schedule_planning.h).
//
// The document, keys in the order written (the writer leaves out what is
// unset or empty):
//   "title", "color", "from", "until", "weekdays", "everyWeeks", "anchor",
//   "except", "replaces" [titles], "zones" [window objects], "notes";
// a window object: "title", "color", "start" and "end" ("HH:MM"), its own
// recurrence keys when it has a rule, "budget" [titles].
// The reader also takes a single value where a list is expected
// ("weekdays", "except", "replaces", "budget"), an "everyWeeks" of 1, and
// ignores keys it does not know. Reading reports every problem of the
// document at once, as ScheduleIssues; the issues of a window carry its
// title (its schedule's title when it has none).
//
// Plain values, compared field by field (lists in order).
#ifndef OVRA_ZONES_SCHEDULE_SPEC_H_
#define OVRA_ZONES_SCHEDULE_SPEC_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "model/clock_time.h"
#include "zones/recurrence.h"

namespace ovra {

struct ZoneSpec {
  std::string title;
  std::optional<std::string> color = {};  // own colour; absent shows the schedule's
  ClockTime start;                        // 00:00 ... 23:59
  ClockTime end;                          // 00:00 ... 24:00; not after start: past midnight
  std::optional<Recurrence> recurrence = {};
  std::vector<std::string> budget = {};  // titles of projects, spaces or boards

  // The window object of the document.
  JSONValue json() const;
  // The values of a window node made from this spec: "title", "start",
  // "end", "color" when set, then the rule's set conditions when it has one.
  JSONObject values() const;

  std::size_t hash() const;
  friend bool operator==(const ZoneSpec&, const ZoneSpec&) = default;
};

struct ScheduleSpec {
  static constexpr std::string_view zonesKey = "zones";
  static constexpr std::string_view replacesKey = "replaces";
  static constexpr std::string_view budgetKey = "budget";
  // The title of the demo workspace's website project, which the window of
  // the weekdays template budgets.
  static constexpr std::string_view siteProjectTitle = "Сайт ovra.example";

  std::string title;
  std::optional<std::string> color = {};
  Recurrence recurrence = {};
  std::vector<std::string> replaces = {};  // titles of the schedules it displaces
  std::vector<ZoneSpec> zones = {};
  std::optional<std::string> notes = {};

  // Reads a schedule document. Throws ScheduleIssues with every problem.
  static ScheduleSpec fromJSON(const JSONValue& json);
  // The schedule document.
  JSONValue json() const;
  // The values of a schedule node made from this spec: "title", "color"
  // when set, the rule's set conditions, "notes" when set.
  JSONObject values() const;

  // The built-in templates, built once: vitamins, training, weekdays,
  // vacation, in this order.
  static const std::vector<ScheduleSpec>& templates();
  static const ScheduleSpec& vitamins();
  static const ScheduleSpec& training();
  static const ScheduleSpec& weekdays();
  static const ScheduleSpec& vacation();

  std::size_t hash() const;
  friend bool operator==(const ScheduleSpec&, const ScheduleSpec&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_SPEC_H_
