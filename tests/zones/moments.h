// Test moments and calendars for the zone tests: ISO-8601 texts read into
// Dates, and calendars whose weeks start on Monday.
#ifndef OVRA_TESTS_ZONES_MOMENTS_H_
#define OVRA_TESTS_ZONES_MOMENTS_H_

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/calendar.h"
#include "platform/iso8601.h"
#include "platform/time_zone.h"

namespace ovra::test {

// The moment of an ISO-8601 date-time text ("2024-05-15T10:00:00Z").
inline Date moment(const std::string& text) {
  const std::optional<Date> d = iso8601::parseMoment(text);
  if (!d) throw std::invalid_argument("not a moment: " + text);
  return *d;
}

inline Calendar mondayCalendar(const char* zone = "UTC") {
  return Calendar(*TimeZone::named(zone), 2, 4);
}

}  // namespace ovra::test

#endif  // OVRA_TESTS_ZONES_MOMENTS_H_
