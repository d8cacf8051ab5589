/*
 * Answers look-ups on a finished timeline model and derives its dependency arrows. arrows() first
 * has the rows and violations indexed in one pass, then walks the dependencies and resolves both
 * ends of each from those indexes. The indexes point at bars inside the model, so they serve a
 * single call and are not kept.
 */
#include "timeline/timeline_model.h"

#include <unordered_map>
#include <unordered_set>

#include "json/hashing.h"

namespace ovra {

namespace {

using BarsByTask = std::unordered_map<GraphID, std::vector<const TimelineBar*>, GraphIDHash>;
using DatesByNode = std::unordered_map<GraphID, Date, GraphIDHash>;
using IDSet = std::unordered_set<GraphID, GraphIDHash>;

// "First" follows row order, then bar order within a row, because collectSources appends the bars
// that way. Null means the task has no bars or none of this kind.
const TimelineBar* firstBar(const BarsByTask& bars, const GraphID& task, TimelineBar::Kind kind) {
  auto found = bars.find(task);
  if (found == bars.end()) return nullptr;
  for (const TimelineBar* bar : found->second) {
    if (bar->kind == kind) return bar;
  }
  return nullptr;
}

struct ArrowSources {
  BarsByTask bars;
  DatesByNode doneDates;
  IDSet shown;
  IDSet violated;
};

ArrowSources collectSources(const TimelineModel& model) {
  ArrowSources sources;
  for (const TimelineRow& row : model.rows) {
    for (const TimelineBar& bar : row.bars) sources.bars[bar.task].push_back(&bar);
    for (const TimelineMilestone& milestone : row.milestones) {
      if (milestone.kind == TimelineMilestone::Kind::done) {
        // Assignment lets the last done milestone of a node win, whereas for bars the first one
        // counts.
        sources.doneDates[milestone.node] = milestone.date;
      }
    }
    // Pending tasks are not added, so a dependency touching a task that is only pending gets no
    // arrow.
    for (const TimelineTask& task : row.tasks) sources.shown.insert(task.id);
  }
  for (const TimelineViolation& violation : model.violations) {
    sources.violated.insert(violation.dependency);
  }
  return sources;
}

// A plan outranks the facts: a blocker planned to end at 500 but done at 300 still gives 500.
Date blockerEnd(const ArrowSources& sources, const GraphID& blocker, Date now) {
  if (const TimelineBar* plan = firstBar(sources.bars, blocker, TimelineBar::Kind::plan)) {
    return plan->end;
  }
  if (auto done = sources.doneDates.find(blocker); done != sources.doneDates.end()) {
    return done->second;
  }
  if (const TimelineBar* forecast = firstBar(sources.bars, blocker, TimelineBar::Kind::forecast)) {
    // A forecast bar that carries no forecast gives now; its own end is not used.
    return forecast->forecast ? forecast->forecast->p50 : now;
  }
  return now;
}

// Done dates are not consulted here, so a finished task with neither a plan nor a forecast bar
// starts at now.
Date waitingStart(const ArrowSources& sources, const GraphID& waiting, Date now) {
  if (const TimelineBar* plan = firstBar(sources.bars, waiting, TimelineBar::Kind::plan)) {
    return plan->start;
  }
  if (const TimelineBar* forecast = firstBar(sources.bars, waiting, TimelineBar::Kind::forecast)) {
    return forecast->start;
  }
  return now;
}

}  // namespace

std::size_t TimelineViolation::hash() const {
  std::size_t seed = dependency.hash();
  hashing::combine(seed, waiting.hash());
  hashing::combine(seed, blocker.hash());
  hashing::combine(seed, hashing::ofDouble(waitingStart));
  hashing::combine(seed, hashing::ofDouble(blockerEnd));
  hashing::combine(seed, static_cast<std::size_t>(basis));
  return seed;
}

std::size_t TimelineArrow::hash() const {
  std::size_t seed = dependency.hash();
  hashing::combine(seed, waiting.hash());
  hashing::combine(seed, blocker.hash());
  hashing::combine(seed, hashing::ofDouble(from));
  hashing::combine(seed, hashing::ofDouble(to));
  hashing::combine(seed, isViolated ? 1 : 0);
  return seed;
}

const TimelineRow* TimelineModel::row(const GraphID& task) const {
  for (const TimelineRow& candidate : rows) {
    for (const TimelineTask& shown : candidate.tasks) {
      if (shown.id == task) return &candidate;
    }
  }
  return nullptr;
}

std::vector<TimelineViolation> TimelineModel::violationsOf(const GraphID& task) const {
  std::vector<TimelineViolation> out;
  for (const TimelineViolation& violation : violations) {
    // One test for both ends, so a violation is added at most once.
    if (violation.waiting == task || violation.blocker == task) out.push_back(violation);
  }
  return out;
}

std::vector<TimelineArrow> TimelineModel::arrows() const {
  ArrowSources sources = collectSources(*this);
  std::vector<TimelineArrow> out;
  for (const TimelineDependency& dependency : dependencies) {
    // This check comes before the ends are resolved, so the fallback to now applies only to tasks
    // that stand in a row.
    if (!sources.shown.contains(dependency.waiting) ||
        !sources.shown.contains(dependency.blocker)) {
      continue;
    }
    // The violated flag comes from the stored violations, not from comparing the two dates, so an
    // arrow can run backwards in time without being marked.
    out.push_back(TimelineArrow{dependency.id, dependency.waiting, dependency.blocker,
                                blockerEnd(sources, dependency.blocker, query.now),
                                waitingStart(sources, dependency.waiting, query.now),
                                sources.violated.contains(dependency.id)});
  }
  return out;
}

}  // namespace ovra
