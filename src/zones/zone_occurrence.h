// ZoneOccurrence: one dated occurrence of a time window, identified by the
// window id, "@" and the day key of the day it belongs to. A window that
// crosses midnight belongs to the day it starts on; its interval ends on the
// next day. A plain value, compared field by field.
#ifndef OVRA_ZONES_ZONE_OCCURRENCE_H_
#define OVRA_ZONES_ZONE_OCCURRENCE_H_

#include <cstddef>
#include <optional>
#include <string>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct ZoneOccurrence {
  GraphID zone;
  GraphID schedule;
  std::string title;
  std::optional<std::string> color;  // the window's shown colour
  Date day = 0;                      // the day (start of day, or the moment given)
  std::string key;                   // the day key of `day`
  DateInterval interval;             // from the window's start to its end
  bool isBuiltIn = false;

  // The window id, "@", the day key.
  std::string id() const { return zone.rawValue() + "@" + key; }
  Date start() const { return interval.start; }
  Date end() const { return interval.end(); }

  std::size_t hash() const;
  friend bool operator==(const ZoneOccurrence&, const ZoneOccurrence&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_OCCURRENCE_H_
