// ScheduleField: the value keys of schedule and window nodes and the relation
// keys under which schedules, windows, replacements, budgets and bindings are
// known. One home for these texts; nothing else.
#ifndef OVRA_ZONES_SCHEDULE_FIELD_H_
#define OVRA_ZONES_SCHEDULE_FIELD_H_

#include <array>
#include <string_view>

namespace ovra {

struct ScheduleField {
  ScheduleField() = delete;

  // Recurrence values.
  static constexpr std::string_view from = "from";
  static constexpr std::string_view until = "until";
  static constexpr std::string_view weekdays = "weekdays";
  static constexpr std::string_view everyWeeks = "everyWeeks";
  static constexpr std::string_view anchor = "anchor";
  static constexpr std::string_view except = "except";
  // Window times.
  static constexpr std::string_view start = "start";
  static constexpr std::string_view end = "end";
  // Relation keys: a space contains its schedules, a schedule its windows; a
  // schedule replaces another on its days; a window's time counts for a
  // project, space or board; a task is bound to a window.
  static constexpr std::string_view schedules = "schedules";
  static constexpr std::string_view zones = "zones";
  static constexpr std::string_view replaces = "replaces";
  static constexpr std::string_view budget = "budget";
  static constexpr std::string_view zone = "zone";

  // The six recurrence keys, in this order.
  static constexpr std::array<std::string_view, 6> condition = {from, until, weekdays,
                                                                everyWeeks, anchor, except};
};

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_FIELD_H_
