// TimelineAgenda: the list view of a built timeline. Each row's tasks (its
// pending ones included) come in agenda order: finished work first, by
// finish date; then the open tasks, each after the tasks of the row it waits
// for, the earliest start first among those free to go (ties by position; a
// task without a start comes after those with one). A dependency cycle does
// not stop the order: when nothing is free, every remaining task is.
// Each task gets a status: done, in progress, waiting, blocked (with its
// blockers), the row's next task, or free to start. Pure static functions.
#ifndef OVRA_TIMELINE_TIMELINE_AGENDA_H_
#define OVRA_TIMELINE_TIMELINE_AGENDA_H_

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "board/timeline_dependency.h"
#include "graph/graph_id.h"
#include "timeline/timeline_model.h"
#include "timeline/timeline_row.h"

namespace ovra {

struct TimelineAgenda {
  TimelineAgenda() = delete;

  struct Status {
    enum class Kind { done, inProgress, waiting, blocked, next, canStart };
    Kind kind = Kind::canStart;
    std::vector<GraphID> blockers;  // the blockers of a blocked task; else empty

    static Status of(Kind kind) { return Status{kind, {}}; }
    static Status blockedBy(std::vector<GraphID> blockers) {
      return Status{Kind::blocked, std::move(blockers)};
    }
    std::size_t hash() const;
    friend bool operator==(const Status&, const Status&) = default;
  };

  struct Options {
    bool showDone = false;  // keep finished tasks in the rows
    std::unordered_set<TimelineRow::Key, TimelineHash> collapsed;  // rows listed empty
    friend bool operator==(const Options&, const Options&) = default;
  };

  using Dates = std::unordered_map<GraphID, Date, GraphIDHash>;
  using Statuses = std::unordered_map<GraphID, Status, GraphIDHash>;

  struct Result {
    // The model's rows, tasks in agenda order as the options filter them,
    // pending lists empty, everything else unchanged.
    std::vector<TimelineRow> rows;
    Statuses statuses;  // every task of every row, hidden ones included
    Dates starts;       // every task that has a start
  };

  // The status of each task, walking in order: a later entry of an id
  // replaces an earlier one; a queued unblocked event gets none; the first
  // queued unblocked non-event is next, later ones can start.
  static Statuses statuses(const std::vector<TimelineTask>& tasks);

  // The tasks in agenda order (see above). A start or finish date missing
  // from the maps counts as the distant future or past; so does a NaN one.
  // O(n log n + dependencies).
  static std::vector<TimelineTask> order(const std::vector<TimelineTask>& tasks,
                                         const Dates& starts, const Dates& finished,
                                         const std::vector<TimelineDependency>& dependencies);

  static Result arrange(const TimelineModel& model, const Options& options);
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_AGENDA_H_
