// Plan edits of the timeline: planners that check node identifiers and
// dates and return the graph changes the caller performs as one batch. None
// of them writes; each throws TimelineError only, and plans nothing then.
//
// A task's plan lives in its values "_planStart" and "_planEnd", an event's
// interval (a node whose type has the role "event") in "startAt" and "endAt":
// internet date-times in UTC, whole seconds (2025-03-01T09:30:00Z).
//
// Failures, tested in this order:
//   notTask (id)          no live node, or its type is missing or lacks the
//                         role "task" (events pass: they are tasks too);
//   invalidInterval       schedule / reschedule: end not strictly after
//                         start, or a moment the stored text cannot hold
//                         (not finite, outside the years 1 ... 9999; see
//                         momentText), also for any waiting task the chain
//                         would push there;
//   eventNeedsTime (id)   unschedule of an event;
//   unsupportedMove, unknownTarget: moveRow, see there.
#ifndef OVRA_TIMELINE_TIMELINE_PLAN_EDITS_H_
#define OVRA_TIMELINE_TIMELINE_PLAN_EDITS_H_

#include <vector>

#include "board/timeline_error.h"
#include "board/timeline_grouping.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "platform/date.h"
#include "timeline/timeline_row.h"

namespace ovra {

class OvraGraph;

// Places the task or event on [start, end): one nodePatched holding only the
// keys whose stored text differs (start key first), or nothing when both
// already read exactly so.
std::vector<GraphChange> schedule(const OvraGraph& graph, const GraphID& id, Date start, Date end);

// schedule(); with `shiftChain` the patches of the tasks waiting behind it
// follow: every open waiting task (over "waitsFor", transitively) whose plan
// starts before the new end of a moved blocker starts at that end and keeps
// its length (a start without a readable end counts as one hour). Each moved
// task is listed once, at its first move, with its final plan; when any of
// them would end past 9999-12-31T23:59:59Z the whole edit throws
// invalidInterval and plans nothing. The task itself keeps exactly
// [start, end), also when stored dependencies loop back to it; each waiting
// task is visited once, after the moved tasks it waits for where the
// dependencies allow, so a stored cycle still ends the walk.
std::vector<GraphChange> reschedule(const OvraGraph& graph, const GraphID& id, Date start, Date end,
                                    bool shiftChain);

// Clears a task's plan ("_planStart" and "_planEnd" set to null), nothing
// when it has no "_planStart". An event keeps its time: eventNeedsTime.
std::vector<GraphChange> unschedule(const OvraGraph& graph, const GraphID& id);

// Moves the task to another row of the project or assignee grouping by
// re-pointing its "project" or "assignee" reference: to the row's node, or,
// for the row without a group, to none (its references under the key are
// removed). The reference relations are those of the task's type with that
// key that are not containments. Nothing when the task is in that row already.
// Throws, after notTask: unsupportedMove for the space and board groupings, a
// task type that does not exist and a type without such relations;
// unknownTarget when the target is not a live node whose type has the
// grouping's role ("project", "person"); then unsupportedMove when no
// relation leads to the target's type.
std::vector<GraphChange> moveRow(const OvraGraph& graph, const GraphID& id, const TimelineRow::Key& to,
                                 TimelineGrouping grouping);

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_PLAN_EDITS_H_
