// Small helpers shared by the timeline tests: calendars of named zones,
// moments written as UTC texts, and a task or bar built in one line.
#ifndef OVRA_TESTS_TIMELINE_TIMELINE_FIXTURE_H_
#define OVRA_TESTS_TIMELINE_TIMELINE_FIXTURE_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/calendar.h"
#include "timeline/timeline_marks.h"
#include "timeline/timeline_row.h"
#include "zones/moments.h"

namespace ovra::timeline_test {

inline Calendar in(const char* zone, int firstWeekday = 1) {
  return Calendar(*TimeZone::named(zone), firstWeekday);
}

// The moment of an internet date-time text ("2025-03-01T09:30:00Z"); a text
// that is no moment fails the test instead of reading an empty optional.
inline Date utc(const char* text) { return test::moment(text); }

inline DateInterval span(const char* from, const char* to) {
  return DateInterval{utc(from), utc(to) - utc(from)};
}

inline TimelineTask task(const char* id, Stage stage = Stage::queue,
                         std::vector<GraphID> blockers = {}, bool isEvent = false) {
  TimelineTask out;
  out.id = GraphID(id);
  out.title = id;
  out.stage = stage;
  out.isEvent = isEvent;
  out.blockers = std::move(blockers);
  return out;
}

inline TimelineBar bar(const char* task, TimelineBar::Kind kind, Date start, Date end,
                       std::optional<TimelineForecast> forecast = std::nullopt) {
  return TimelineBar(std::string(task) + "#bar", GraphID(task), kind, start, end, false,
                     std::move(forecast));
}

}  // namespace ovra::timeline_test

#endif  // OVRA_TESTS_TIMELINE_TIMELINE_FIXTURE_H_
