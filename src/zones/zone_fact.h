// ZoneFact: what happened to one window instance of a bound task on one day:
// done, skipped by the user, moved to another day, or pinned to a stretch.
//
// Stored on the task node under "_zone@" followed by the instance's home day
// key ("yyyy-MM-dd"), one JSON object per day, members in this order, absent
// fields left out (never null):
//   "state"  "done" | "skipped" | "moved" | "pinned"
//   "at"     moment the fact was recorded
//   "day"    moved: the target day key; pinned: the day of the pinned start
//   "start"  pinned start (moment)
//   "end"    pinned end (moment)
// Moments are written in UTC with whole seconds and "Z"; they are read with or
// without fractional seconds, or as a bare "yyyy-MM-dd" day taken at the
// start of that day in the reading zone. A value, regular and hashable.
#ifndef OVRA_ZONES_ZONE_FACT_H_
#define OVRA_ZONES_ZONE_FACT_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "graph/date.h"
#include "json/json_value.h"
#include "platform/calendar.h"

namespace ovra {

class TimeZone;

struct ZoneFact {
  enum class State { done, skipped, moved, pinned };
  static constexpr std::array<State, 4> allStates = {State::done, State::skipped, State::moved,
                                                     State::pinned};
  // "done", "skipped", "moved" or "pinned".
  static std::string_view rawValue(State state);
  // Exactly one of the four texts (case-sensitive), else absent.
  static std::optional<State> stateFromRawValue(std::string_view text);

  State state = State::done;
  std::optional<Date> at;
  std::optional<std::string> day;  // taken as stored, not checked to be a day key
  std::optional<Date> start;
  std::optional<Date> end;

  // Reads a stored fact: an object whose "state" is one of the four texts,
  // else absent. A moment member that does not read leaves its field absent;
  // "day" is kept when it is a string. Other members are ignored.
  static std::optional<ZoneFact> fromJSON(const JSONValue& value, const TimeZone& zone);
  // The stored form: "state", then the present fields in the order above.
  JSONValue json() const;
  // The pinned stretch: for a pinned or done fact with a start and a later
  // end, start...end; else absent (a done fact that took over a pin keeps it).
  std::optional<DateInterval> pinned() const;

  std::size_t hash() const;
  friend bool operator==(const ZoneFact&, const ZoneFact&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_FACT_H_
