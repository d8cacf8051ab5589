// A timeline row and what it shows: the row's key (a group node, or none for
// the tasks of no group), its tasks as the row shows them, its bars and
// milestones, and the row's summary figures. Plain values, equal and hashed
// over all fields.
#ifndef OVRA_TIMELINE_TIMELINE_ROW_H_
#define OVRA_TIMELINE_TIMELINE_ROW_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/stage.h"
#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "timeline/timeline_marks.h"

namespace ovra {

// A task or event as a row shows it.
struct TimelineTask {
  GraphID id;
  std::string title;
  Stage stage = Stage::queue;
  bool isEvent = false;
  std::optional<GraphID> board;   // the board through which it entered the timeline
  std::vector<GraphID> blockers;  // unfinished blockers; empty for a done task
  std::optional<DateInterval> plan;
  std::optional<TimelineForecast> forecast;

  // Has blockers and is not done.
  bool isBlocked() const { return !blockers.empty() && stage != Stage::done; }

  std::size_t hash() const;
  friend bool operator==(const TimelineTask&, const TimelineTask&) = default;
};

// The figures of one row.
struct TimelineSummary {
  // The value key under which a project node keeps its due date.
  static constexpr std::string_view dueField = "dueAt";

  std::int64_t remaining = 0;    // the row's tasks and events that are not done
  std::optional<Date> due;       // the group node's due moment (project rows)
  std::optional<double> chance;  // share of trials, 0 ... 1, finishing by due
  std::optional<Date> p50;
  std::optional<Date> p85;
  std::optional<Date> planEnd;  // latest planned end among the open tasks

  // Both due and planEnd are present and the plan ends after the due moment.
  bool planIsLate() const { return due && planEnd && *planEnd > *due; }

  std::size_t hash() const;
  friend bool operator==(const TimelineSummary&, const TimelineSummary&) = default;
};

struct TimelineRow {
  // A group node's identifier, or none (absent) for the tasks of no group.
  struct Key {
    std::optional<GraphID> node;

    static Key none() { return Key{}; }
    static Key group(GraphID node) { return Key{std::move(node)}; }
    bool isNone() const { return !node.has_value(); }

    std::size_t hash() const { return node ? node->hash() + 1 : 0; }
    friend bool operator==(const Key&, const Key&) = default;
  };

  Key key;
  std::string title;                  // the group node's title, or empty
  std::optional<std::string> color;   // the group node's tint; absent without a group
  std::vector<TimelineTask> tasks;    // tasks with a mark, by earliest mark
  std::vector<TimelineTask> pending;  // open non-event tasks without a mark
  std::vector<TimelineBar> bars;
  std::vector<TimelineMilestone> milestones;
  TimelineSummary summary;

  const Key& id() const { return key; }
  // The row's bars of `task`, in row order.
  std::vector<TimelineBar> barsOf(const GraphID& task) const;

  std::size_t hash() const;
  friend bool operator==(const TimelineRow&, const TimelineRow&) = default;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_ROW_H_
