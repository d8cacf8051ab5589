// TimelineModel: the answer of a timeline build: the query it answers, the
// rows in display order, the dependencies touching the scope's tasks and
// those of them the plan or the facts break, the load, the open tasks with
// neither plan nor point in time, and whether the board's history is too thin
// to forecast. A plain record the caller owns; it holds no reference into the
// graph. No equality of its own.
#ifndef OVRA_TIMELINE_TIMELINE_MODEL_H_
#define OVRA_TIMELINE_TIMELINE_MODEL_H_

#include <cstddef>
#include <vector>

#include "board/timeline_dependency.h"
#include "graph/graph_id.h"
#include "timeline/timeline_load.h"
#include "timeline/timeline_query.h"
#include "timeline/timeline_row.h"

namespace ovra {

// A dependency whose waiting task starts before its blocker ends.
struct TimelineViolation {
  // Which end of the blocker was compared.
  enum class Basis { plan, fact, forecast };

  GraphID dependency;  // the dependency's edge identifier; also the violation's id
  GraphID waiting;
  GraphID blocker;
  Date waitingStart = 0;
  Date blockerEnd = 0;
  Basis basis = Basis::plan;

  const GraphID& id() const { return dependency; }
  // blockerEnd − waitingStart, in seconds.
  double overlap() const { return blockerEnd - waitingStart; }

  std::size_t hash() const;
  friend bool operator==(const TimelineViolation&, const TimelineViolation&) = default;
};

// A dependency arrow: from the blocker's end to the waiting task's start.
struct TimelineArrow {
  GraphID dependency;  // the "waitsFor" edge; also the arrow's id
  GraphID waiting;
  GraphID blocker;
  Date from = 0;
  Date to = 0;
  bool isViolated = false;

  const GraphID& id() const { return dependency; }
  std::size_t hash() const;
  friend bool operator==(const TimelineArrow&, const TimelineArrow&) = default;
};

struct TimelineModel {
  TimelineQuery query;
  std::vector<TimelineRow> rows;
  std::vector<TimelineDependency> dependencies;
  std::vector<TimelineViolation> violations;  // in the order of dependencies
  TimelineLoad load;
  std::vector<GraphID> unscheduled;  // in work order
  bool hasLittleData = false;        // fewer than 10 finished items: no forecasts

  // The first row whose tasks (not its pending list) hold `task`; null when
  // there is none. The pointer lives as long as this model is unchanged.
  const TimelineRow* row(const GraphID& task) const;
  // The violations whose waiting task or blocker is `task`, in model order.
  std::vector<TimelineViolation> violationsOf(const GraphID& task) const;

  // One arrow per dependency whose waiting task and blocker both stand in
  // some row's tasks, in dependency order. The arrow leaves at the blocker's
  // end (its first plan bar's end, else its done date, else its first
  // forecast bar's p50, else now) and arrives at the waiting task's start
  // (its first plan bar's start, else its first forecast bar's start, else
  // now); it is violated when the dependency is among the violations.
  std::vector<TimelineArrow> arrows() const;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_MODEL_H_
