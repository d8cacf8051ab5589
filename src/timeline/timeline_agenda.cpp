/*
 * Puts the tasks of each row into reading order and gives them statuses. Bars and milestones yield
 * the start and finish dates, those dates and the model's dependencies yield the order, and a walk
 * along that order yields the statuses, so the steps cannot be swapped. The work runs on pointers
 * into the model's tasks, which must stay in place meanwhile; tasks are copied only into the
 * returned lists. Starts and statuses of all rows gather in one result, where a later row
 * overwrites what an earlier one wrote for the same task.
 */
#include "timeline/timeline_agenda.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "json/hashing.h"

namespace ovra {

namespace {

using Dates = TimelineAgenda::Dates;
using Status = TimelineAgenda::Status;
// Tasks by reference: the agenda orders and filters without copying them.
using TaskRefs = std::vector<const TimelineTask*>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The date of `id`, or `missing` when there is none (or it is NaN, which
// has no place in an order).
double dateOr(const Dates& dates, const GraphID& id, double missing) {
  auto found = dates.find(id);
  if (found == dates.end() || std::isnan(found->second)) return missing;
  return found->second;
}

void appendFinished(const TaskRefs& tasks, const Dates& finished, TaskRefs& out) {
  std::vector<std::pair<double, const TimelineTask*>> done;
  for (const TimelineTask* task : tasks) {
    // A finished task without a known date gets minus infinity and so leads the list; the stable
    // sort below keeps equal dates in input order.
    if (task->stage == Stage::done) done.emplace_back(dateOr(finished, task->id, -kInfinity), task);
  }
  std::stable_sort(done.begin(), done.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : done) out.push_back(entry.second);
}

// The open tasks in dependency order. Each step takes, among the positions
// whose needs are all taken (or, when none is, among all remaining ones),
// the one with the least (start, position). Positions whose needs are met
// wait in `ready`; every remaining position waits in `remaining` for the
// cycle case; both are ordered by that pair.
struct OpenOrder {
  TaskRefs tasks;
  std::vector<double> starts;
  std::vector<std::size_t> needs;  // needs not yet taken, per position
  std::vector<std::vector<std::size_t>> dependents;

  OpenOrder(const TaskRefs& all, const Dates& startDates,
            const std::vector<TimelineDependency>& dependencies);
  void appendTo(TaskRefs& out) const;
};

OpenOrder::OpenOrder(const TaskRefs& all, const Dates& startDates,
                     const std::vector<TimelineDependency>& dependencies) {
  std::unordered_map<GraphID, std::size_t, GraphIDHash> positions;
  positions.reserve(all.size());
  for (const TimelineTask* task : all) {
    if (task->stage == Stage::done) continue;
    // A repeated identifier keeps its first position here. The later copy is still listed in the
    // order, but no dependency is attached to it.
    positions.try_emplace(task->id, tasks.size());
    tasks.push_back(task);
    starts.push_back(dateOr(startDates, task->id, kInfinity));
  }
  needs.assign(tasks.size(), 0);
  dependents.resize(tasks.size());
  for (const TimelineDependency& dependency : dependencies) {
    auto waiting = positions.find(dependency.waiting);
    auto blocker = positions.find(dependency.blocker);
    // Dependencies on finished tasks or on tasks outside this list hold nothing back, because such
    // tasks have no position.
    if (waiting == positions.end() || blocker == positions.end()) continue;
    // A task waiting for itself could never have its needs met and would be held until the cycle
    // case.
    if (waiting->second == blocker->second) continue;
    // A dependency given twice is counted twice and also listed twice under its blocker, so the
    // count still comes down to zero when the blocker is taken.
    ++needs[waiting->second];
    dependents[blocker->second].push_back(waiting->second);
  }
}

void OpenOrder::appendTo(TaskRefs& out) const {
  using Key = std::pair<double, std::size_t>;
  std::set<Key> ready;
  std::set<Key> remaining;
  // Counting down on a copy leaves the needs intact and lets this method stay const.
  std::vector<std::size_t> left = needs;
  std::vector<bool> taken(tasks.size(), false);
  for (std::size_t p = 0; p < tasks.size(); ++p) {
    remaining.insert({starts[p], p});
    if (left[p] == 0) ready.insert({starts[p], p});
  }
  // Each pass removes one key from `remaining`, so the loop ends even when tasks wait for each
  // other in a circle. For example, with A starting at 5 and waiting for B at 9, and C at 7,
  // `ready` begins with C and B; C is taken, then B, which frees A, giving C, B, A.
  while (!remaining.empty()) {
    Key next = ready.empty() ? *remaining.begin() : *ready.begin();
    // In the cycle case the key is not in `ready`, and this erase does nothing.
    ready.erase(next);
    remaining.erase(next);
    taken[next.second] = true;
    out.push_back(tasks[next.second]);
    for (std::size_t waiting : dependents[next.second]) {
      // A task taken early to break a cycle can still see its count reach zero later; without the
      // `taken` test it would enter `ready` again and be listed twice.
      if (--left[waiting] == 0 && !taken[waiting]) ready.insert({starts[waiting], waiting});
    }
  }
}

TaskRefs ordered(const TaskRefs& tasks, const Dates& starts, const Dates& finished,
                 const std::vector<TimelineDependency>& dependencies) {
  TaskRefs out;
  out.reserve(tasks.size());
  appendFinished(tasks, finished, out);
  // Finished tasks are already in `out`, and OpenOrder skips them, so each given task appears
  // exactly once.
  OpenOrder(tasks, starts, dependencies).appendTo(out);
  return out;
}

TaskRefs refsOf(const std::vector<TimelineTask>& tasks) {
  TaskRefs out;
  out.reserve(tasks.size());
  for (const TimelineTask& task : tasks) out.push_back(&task);
  return out;
}

// Only queued tasks get past the switch. `nextGiven` carries over from task to task, so the walk
// order decides which one becomes next.
std::optional<Status> statusOf(const TimelineTask& task, bool& nextGiven) {
  switch (task.stage) {
    case Stage::active:
      return Status::of(Status::Kind::inProgress);
    case Stage::waiting:
      return Status::of(Status::Kind::waiting);
    case Stage::done:
      return Status::of(Status::Kind::done);
    case Stage::queue:
      break;
  }
  // Blockers are tested before the event check, so a blocked event has a status while a free one
  // has none. Neither uses up the single next status.
  if (!task.blockers.empty()) return Status::blockedBy(task.blockers);
  if (task.isEvent) return std::nullopt;
  if (nextGiven) return Status::of(Status::Kind::canStart);
  nextGiven = true;
  return Status::of(Status::Kind::next);
}

// What one row contributes to the starts: bars by task and the dates of its
// event and done milestones.
struct RowMarks {
  std::unordered_map<GraphID, std::vector<Date>, GraphIDHash> dates;  // bar starts and marks
  Dates done;
};

// Walks `tasks` in order; each status found replaces any earlier one of its
// id, in this call or in `out` from before.
void mergeStatuses(const TaskRefs& tasks, TimelineAgenda::Statuses& out) {
  // The flag starts afresh with each call, so in arrange() each row can name a next task of its
  // own.
  bool nextGiven = false;
  for (const TimelineTask* task : tasks) {
    if (std::optional<Status> status = statusOf(*task, nextGiven)) {
      out.insert_or_assign(task->id, std::move(*status));
    }
  }
}

RowMarks marksOf(const TimelineRow& row) {
  RowMarks marks;
  for (const TimelineBar& bar : row.bars) marks.dates[bar.task].push_back(bar.start);
  for (const TimelineMilestone& milestone : row.milestones) {
    // Due dates are left out, so a deadline alone never gives a task a start.
    if (milestone.kind != TimelineMilestone::Kind::due) {
      marks.dates[milestone.node].push_back(milestone.date);
    }
    if (milestone.kind == TimelineMilestone::Kind::done)
      marks.done[milestone.node] = milestone.date;
  }
  return marks;
}

// The plan wins over the forecast, and both win over the marks. Only a task with neither takes its
// earliest bar or mark: with bars from days 4 and 2 and a done mark on day 6, it starts on day 2.
std::optional<Date> startOf(const TimelineTask& task, const RowMarks& marks) {
  if (task.plan) return task.plan->start;
  if (task.forecast) return task.forecast->start;
  auto found = marks.dates.find(task.id);
  if (found == marks.dates.end() || found->second.empty()) return std::nullopt;
  return *std::min_element(found->second.begin(), found->second.end());
}

TimelineRow arrangeRow(const TimelineRow& row, const TimelineModel& model,
                       const TimelineAgenda::Options& options, TimelineAgenda::Result& result) {
  RowMarks marks = marksOf(row);
  TaskRefs all = refsOf(row.tasks);
  for (const TimelineTask& task : row.pending) all.push_back(&task);
  for (const TimelineTask* task : all) {
    // Nothing is written when this row offers no start, so one found in an earlier row stays and
    // also counts in the ordering below.
    if (std::optional<Date> start = startOf(*task, marks)) result.starts[task->id] = *start;
  }
  TaskRefs order = ordered(all, result.starts, marks.done, model.dependencies);
  // Statuses are merged before the collapsed and finished filters, so tasks that end up hidden
  // still get theirs.
  mergeStatuses(order, result.statuses);
  TimelineRow out{row.key, row.title, row.color, {}, {}, row.bars, row.milestones, row.summary};
  if (options.collapsed.contains(row.key)) return out;
  out.tasks.reserve(order.size());
  for (const TimelineTask* task : order) {
    if (options.showDone || task->stage != Stage::done) out.tasks.push_back(*task);
  }
  return out;
}

}  // namespace

std::size_t TimelineAgenda::Status::hash() const {
  // Kind and blockers are the two fields that equality compares, so equal statuses have equal
  // hashes.
  std::size_t seed = static_cast<std::size_t>(kind);
  hashing::combine(seed, hashIDs(blockers));
  return seed;
}

TimelineAgenda::Statuses TimelineAgenda::statuses(const std::vector<TimelineTask>& tasks) {
  Statuses out;
  mergeStatuses(refsOf(tasks), out);
  return out;
}

std::vector<TimelineTask> TimelineAgenda::order(
    const std::vector<TimelineTask>& tasks, const Dates& starts, const Dates& finished,
    const std::vector<TimelineDependency>& dependencies) {
  std::vector<TimelineTask> out;
  out.reserve(tasks.size());
  for (const TimelineTask* task : ordered(refsOf(tasks), starts, finished, dependencies)) {
    out.push_back(*task);
  }
  return out;
}

TimelineAgenda::Result TimelineAgenda::arrange(const TimelineModel& model, const Options& options) {
  Result result;
  result.rows.reserve(model.rows.size());
  for (const TimelineRow& row : model.rows) {
    result.rows.push_back(arrangeRow(row, model, options, result));
  }
  return result;
}

}  // namespace ovra
