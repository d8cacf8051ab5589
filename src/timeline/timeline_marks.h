// The marks a timeline row draws: bars (a plan, a stage period, a forecast)
// and milestones (a finish, an event, a due date), with the forecast a bar
// may carry. Plain values, equal and hashed over all fields.
//
// Mark identifiers are a node identifier and a suffix: "#plan", "#fact" and
// the period number, "#forecast", "#done", "#event" or "#due".
//
// Invariants kept by the initialisers: a bar never ends before it starts; a
// forecast's p85 is never before its p50. TimelineHash hashes any timeline
// value through its hash() member, for unordered containers.
#ifndef OVRA_TIMELINE_TIMELINE_MARKS_H_
#define OVRA_TIMELINE_TIMELINE_MARKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_id.h"
#include "platform/calendar.h"

namespace ovra {

struct TimelineHash {
  template <typename T>
  std::size_t operator()(const T& value) const {
    return value.hash();
  }
};

// The hash of a date interval, for the hash() members of timeline values.
std::size_t hashInterval(const DateInterval& interval);
// The hash of a list of identifiers, in order.
std::size_t hashIDs(const std::vector<GraphID>& ids);

struct TimelineForecast {
  Date start = 0;                        // when work on the task is expected to begin, or began
  Date p50 = 0;                          // finish with 50 % confidence
  Date p85 = 0;                          // finish with 85 % confidence, never before p50
  bool beyondHistory = false;            // already running longer than any finished task took
  std::optional<std::int64_t> position;  // place in the work order, from 1

  TimelineForecast(Date start, Date p50, Date p85, bool beyondHistory,
                   std::optional<std::int64_t> position);

  std::size_t hash() const;
  friend bool operator==(const TimelineForecast&, const TimelineForecast&) = default;
};

struct TimelineBar {
  enum class Kind { plan, active, waiting, forecast };

  std::string id;
  GraphID task;
  Kind kind = Kind::plan;
  Date start = 0;
  Date end = 0;                              // never before start
  bool isOpen = false;                       // a stage period still running, drawn up to now
  std::optional<TimelineForecast> forecast;  // present on forecast bars

  // Stores the values; `end` becomes the later of `start` and `end`.
  TimelineBar(std::string id, GraphID task, Kind kind, Date start, Date end, bool isOpen,
              std::optional<TimelineForecast> forecast);

  DateInterval interval() const { return DateInterval{start, end - start}; }
  // True when the day of `start` differs from the day of the bar's last
  // instant (end − 1 s when the bar has length, else end).
  bool spansDays(const Calendar& calendar) const;

  std::size_t hash() const;
  friend bool operator==(const TimelineBar&, const TimelineBar&) = default;
};

struct TimelineMilestone {
  enum class Kind { due, event, done };

  std::string id;
  GraphID node;  // the task, event or group node
  Kind kind = Kind::done;
  Date date = 0;
  std::string title;

  std::size_t hash() const;
  friend bool operator==(const TimelineMilestone&, const TimelineMilestone&) = default;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_MARKS_H_
