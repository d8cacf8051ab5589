// TimelineQuery: the question a timeline build answers: which scope, which
// time range, how tasks are grouped into rows, an optional project filter,
// the zoom level, the present moment, the calendar of its days, the number of
// forecast trials with their seed, and the user's rhythm. A plain record; all
// fields settable; no equality of its own.
#ifndef OVRA_TIMELINE_TIMELINE_QUERY_H_
#define OVRA_TIMELINE_TIMELINE_QUERY_H_

#include <cstdint>
#include <optional>
#include <utility>

#include "board/rhythm.h"
#include "board/timeline_grouping.h"
#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "timeline/timeline_scale.h"

namespace ovra {

struct TimelineQuery {
  GraphID scope;          // a board, a space or "workspace"
  DateInterval interval;  // marks wholly outside are left out
  TimelineGrouping grouping;
  std::optional<GraphID> project;  // when present, only this project's tasks
  TimelineScale scale;
  Date now;
  Calendar calendar;
  std::int64_t trials;  // Monte-Carlo trials of a forecast
  std::uint64_t seed;   // the forecast generator's seed
  Rhythm rhythm;

  TimelineQuery(GraphID scope, DateInterval interval, TimelineGrouping grouping,
                std::optional<GraphID> project, TimelineScale scale, Date now, Calendar calendar,
                std::int64_t trials, std::uint64_t seed, Rhythm rhythm)
      : scope(std::move(scope)),
        interval(interval),
        grouping(grouping),
        project(std::move(project)),
        scale(scale),
        now(now),
        calendar(std::move(calendar)),
        trials(trials),
        seed(seed),
        rhythm(rhythm) {}
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_QUERY_H_
