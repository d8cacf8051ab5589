// TimelineLoad: work in progress over time against the work-in-progress
// limits: the scope's limit, each board's own limit, the bucket length (an
// hour on the day scale, a day otherwise) and the buckets in time order.
// Plain values, equal and hashed over all fields.
#ifndef OVRA_TIMELINE_TIMELINE_LOAD_H_
#define OVRA_TIMELINE_TIMELINE_LOAD_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "graph/graph_id.h"
#include "platform/date.h"
#include "timeline/calendar_component.h"

namespace ovra {

struct TimelineLoad {
  struct Bucket {
    Date start = 0;
    Date end = 0;
    std::int64_t planned = 0;         // tasks counted in the bucket
    std::int64_t peak = 0;            // most of them in progress at one moment
    std::vector<GraphID> overBoards;  // boards whose own limit the bucket exceeds
    std::vector<GraphID> tasks;       // the tasks counted
    std::int64_t limit = 0;           // the limit peak is held against

    const Date& id() const { return start; }
    // The peak exceeds the limit, or some board's own limit is exceeded.
    bool isOver() const { return peak > limit || !overBoards.empty(); }

    std::size_t hash() const;
    friend bool operator==(const Bucket&, const Bucket&) = default;
  };

  std::int64_t limit = 0;
  std::map<GraphID, std::int64_t> boardLimits;
  CalendarComponent step = CalendarComponent::day;
  std::vector<Bucket> buckets;

  // The buckets that are over, in bucket order.
  std::vector<Bucket> overloaded() const;

  std::size_t hash() const;
  friend bool operator==(const TimelineLoad&, const TimelineLoad&) = default;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_LOAD_H_
