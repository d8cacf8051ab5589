// The rows of a build: which rows there are and in which order, each task's
// bars and milestones inside the query's interval, a project's due date, and
// each row's summary.
#include <algorithm>
#include <unordered_map>

#include "model/markup.h"
#include "model/role.h"
#include "timeline/timeline_builder.h"
#include "zones/calendar_feed.h"

namespace ovra {
namespace {

using Entry = TimelineBuilder::Entry;
using EntryRefs = TimelineBuilder::EntryRefs;
using KeyHash = TimelineHash;

std::string titleOf(const Node& node) { return node.string("title").value_or(""); }

// Both ends count, so a milestone exactly at the interval's end is still shown.
bool within(Date date, const DateInterval& interval) { return date >= interval.start && date <= interval.end(); }

// Overlaps [from, to] with both ends included.
bool touches(Date start, Date end, const DateInterval& interval) {
  // For an interval of 10 to 20, a bar from 20 to 25 touches (20 <= 20, 25 >= 10) and one from 21
  // to 25 does not. A bar of no length can touch too.
  return start <= interval.end() && end >= interval.start;
}

// The entries of each key in shown order, and the keys in the order met.
struct Groups {
  std::unordered_map<TimelineRow::Key, EntryRefs, KeyHash> entries;
  std::vector<TimelineRow::Key> order;
};

// Carries the sort key beside the task, because TimelineTask has no field for its earliest mark.
struct MarkedTask {
  TimelineTask task;
  Date first;
};

// Needs at least one bar or milestone: with both lists empty, front() would be undefined. row()
// calls it only after testing that. Bars count with their real start, even when it lies before the
// visible interval.
Date firstMark(const TimelineBuilder::Marks& marks) {
  Date first = marks.bars.empty() ? marks.milestones.front().date : marks.bars.front().start;
  for (const TimelineBar& bar : marks.bars) first = std::min(first, bar.start);
  for (const TimelineMilestone& milestone : marks.milestones) first = std::min(first, milestone.date);
  return first;
}

// The row's finish dates and chance, from the table and the budgets.
struct Outlook {
  // The highest position among the open entries, absent when none has one. The row is forecast
  // through this entry, since the row is finished only when its last work is.
  std::optional<std::int64_t> lastPosition;
  TimelineBuilder::ZoneSet budget;
};

// With positions 3, none, 7 and 7, the first loop finds 7 and the second takes the budget of the
// first entry at 7.
Outlook outlook(const EntryRefs& open) {
  Outlook result;
  for (const Entry* entry : open) {
    if (entry->position && (!result.lastPosition || *entry->position > *result.lastPosition))
      result.lastPosition = entry->position;
  }
  for (const Entry* entry : open) {
    // The test for a present position matters: two absent optionals compare equal, and an entry
    // without a position would otherwise lend its budget.
    if (result.lastPosition && entry->position == result.lastPosition) {
      result.budget = entry->budget;
      break;
    }
  }
  return result;
}

}  // namespace

// Works in three steps: sort the entries into groups, settle the order of the keys, then let row()
// build or drop each one. Candidates come first, then groups met only through entries, and the row
// of no group last.
std::vector<TimelineRow> TimelineBuilder::rows(const EntryRefs& shown, const ForecastRuns* runs, bool little) {
  Groups groups;
  SpaceMemo spaces;
  for (const Entry* entry : shown) {
    TimelineRow::Key k = key(*entry, spaces);
    auto [slot, isNew] = groups.entries.try_emplace(k);
    if (isNew) groups.order.push_back(k);
    slot->second.push_back(entry);
  }

  std::vector<TimelineRow::Key> keys;
  std::unordered_map<TimelineRow::Key, bool, KeyHash> listed;
  auto list = [&](const TimelineRow::Key& k) {
    // Only the first listing of a key counts, so a candidate that also has entries keeps its
    // candidate place.
    if (listed.try_emplace(k, true).second) keys.push_back(k);
  };
  // With a project filter the other projects are not listed as candidates, as they would show up
  // merely for a due date in the interval.
  if (query.grouping == TimelineGrouping::project && query.project) {
    list(TimelineRow::Key::group(*query.project));
  } else {
    for (const Node& candidate : candidates()) list(TimelineRow::Key::group(candidate.id));
  }
  // Catches groups that are not candidates, such as a project outside the scope's spaces whose
  // task is shown; without this their entries would vanish.
  for (const TimelineRow::Key& k : groups.order) {
    if (!k.isNone()) list(k);
  }
  list(TimelineRow::Key::none());

  static const EntryRefs noEntries;
  std::vector<TimelineRow> result;
  for (const TimelineRow::Key& k : keys) {
    auto group = groups.entries.find(k);
    // A candidate without entries still goes to row(), because a due date alone can earn it a row.
    const EntryRefs& members = group == groups.entries.end() ? noEntries : group->second;
    if (std::optional<TimelineRow> made = row(k, members, runs, little)) result.push_back(std::move(*made));
  }
  return result;
}

TimelineRow::Key TimelineBuilder::key(const Entry& entry, SpaceMemo& spaces) const {
  std::optional<GraphID> node;
  switch (query.grouping) {
    case TimelineGrouping::project:
      node = entry.project;
      break;
    case TimelineGrouping::assignee:
      node = entry.assignee;
      break;
    case TimelineGrouping::board:
      node = entry.board;
      break;
    case TimelineGrouping::space:
      if (entry.board) {
        // The slot is made before the lookup, so a board for which no space is found is remembered
        // too and its parent is sought once per rows() call. An entry without a board falls into
        // the row of no group.
        auto [memo, isNew] = spaces.try_emplace(*entry.board);
        if (isNew) {
          std::optional<Node> space = graph.parent(*entry.board, Role::space);
          if (space) memo->second = space->id;
        }
        node = memo->second;
      }
      break;
  }
  return node ? TimelineRow::Key::group(std::move(*node)) : TimelineRow::Key::none();
}

std::vector<Node> TimelineBuilder::candidates() const {
  switch (query.grouping) {
    case TimelineGrouping::project: {
      std::vector<Node> projects;
      for (const Node& space : spaces(graph, query.scope)) {
        for (Node& project : graph.children(space.id, Role::project)) projects.push_back(std::move(project));
      }
      return projects;
    }
    case TimelineGrouping::assignee:
      // People are read from the root, not from the scope, so some may have nothing to show here;
      // row() drops those.
      return graph.children(Markup::root, Role::person);
    case TimelineGrouping::space:
      return spaces(graph, query.scope);
    case TimelineGrouping::board:
      return graph.boardsInScope(query.scope);
  }
  return {};
}

std::optional<TimelineRow> TimelineBuilder::row(const TimelineRow::Key& k, const EntryRefs& entries,
                                                const ForecastRuns* runs, bool little) {
  std::optional<Node> group = k.node ? graph.graph().node(*k.node) : std::nullopt;
  // A key whose node no longer exists gives no row, and its entries are not moved to another one.
  if (k.node && !group) return std::nullopt;
  const std::optional<Date> dueAt =
      query.grouping == TimelineGrouping::project && group ? due(group->id) : std::nullopt;

  TimelineRow made;
  made.key = k;
  std::vector<MarkedTask> marked;
  for (const Entry* entry : entries) {
    Marks drawn = marks(*entry);
    TimelineTask task{entry->node.id, titleOf(entry->node), entry->stage, entry->isEvent, entry->board, {},
                      entry->plan, entry->forecast};
    if (entry->stage != Stage::done) {
      if (const std::vector<GraphID>* waitsFor = blockers.find(entry->node.id)) task.blockers = *waitsFor;
    }
    if (drawn.bars.empty() && drawn.milestones.empty()) {
      // Done tasks and events without a mark appear in neither list, yet summary() still receives
      // them through the entries.
      if (entry->stage != Stage::done && !entry->isEvent) made.pending.push_back(std::move(task));
      continue;
    }
    // The earliest mark must be read before the two loops below move the marks out.
    marked.push_back(MarkedTask{std::move(task), firstMark(drawn)});
    for (TimelineBar& bar : drawn.bars) made.bars.push_back(std::move(bar));
    for (TimelineMilestone& milestone : drawn.milestones) made.milestones.push_back(std::move(milestone));
  }
  if (dueAt && group && within(*dueAt, query.interval)) {
    made.milestones.push_back(TimelineMilestone{group->id.rawValue() + "#due", group->id,
                                                TimelineMilestone::Kind::due, *dueAt, titleOf(*group)});
  }
  const bool isQueryProject = k.node && query.project && *k.node == *query.project;
  // Pending tasks alone do not keep a row; the queried project's row stays even when it is empty.
  if (marked.empty() && made.milestones.empty() && !isQueryProject) return std::nullopt;

  if (group) {
    made.title = titleOf(*group);
    made.color = graph.tint(group->id);
  }
  // Stable, so tasks with the same first mark keep the shown order. Bars are not sorted: they stay
  // grouped by entry, in that order.
  std::stable_sort(marked.begin(), marked.end(),
                   [](const MarkedTask& a, const MarkedTask& b) { return a.first < b.first; });
  for (MarkedTask& m : marked) made.tasks.push_back(std::move(m.task));
  std::stable_sort(made.milestones.begin(), made.milestones.end(),
                   [](const TimelineMilestone& a, const TimelineMilestone& b) { return a.date < b.date; });
  made.summary = summary(entries, dueAt, runs, little);
  return made;
}

TimelineBuilder::Marks TimelineBuilder::marks(const Entry& entry) const {
  Marks drawn;
  const std::string& id = entry.node.id.rawValue();
  const DateInterval& shown = query.interval;
  // The interval only decides whether a bar is drawn; its dates are not clipped to it.
  if (entry.plan && touches(entry.plan->start, entry.plan->end(), shown)) {
    drawn.bars.emplace_back(id + "#plan", entry.node.id, TimelineBar::Kind::plan, entry.plan->start,
                            entry.plan->end(), false, std::nullopt);
  }
  for (std::size_t n = 0; n < entry.fact.periods.size(); ++n) {
    const TimelineFact::Period& period = entry.fact.periods[n];
    // An open period runs until now. One that starts after now gets its own start as its end, so
    // the bar has no negative length: start 100 and now 80 give 100 to 100.
    const Date end = period.end.value_or(std::max(period.start, query.now));
    if (!touches(period.start, end, shown)) continue;
    const auto kind = period.stage == Stage::waiting ? TimelineBar::Kind::waiting : TimelineBar::Kind::active;
    // The number counts skipped periods too, so a bar keeps its identifier when the visible
    // interval moves.
    drawn.bars.emplace_back(id + "#fact" + std::to_string(n), entry.node.id, kind, period.start, end,
                            !period.end.has_value(), std::nullopt);
  }
  if (entry.forecast && touches(entry.forecast->start, entry.forecast->p85, shown)) {
    drawn.bars.emplace_back(id + "#forecast", entry.node.id, TimelineBar::Kind::forecast, entry.forecast->start,
                            entry.forecast->p85, false, entry.forecast);
  }
  const std::string title = titleOf(entry.node);
  // A recorded finish is not enough: a task whose stage is no longer done gets no such milestone.
  if (entry.stage == Stage::done && entry.fact.finishedAt && within(*entry.fact.finishedAt, shown)) {
    drawn.milestones.push_back(
        TimelineMilestone{id + "#done", entry.node.id, TimelineMilestone::Kind::done, *entry.fact.finishedAt, title});
  }
  if (entry.point && within(*entry.point, shown)) {
    drawn.milestones.push_back(
        TimelineMilestone{id + "#event", entry.node.id, TimelineMilestone::Kind::event, *entry.point, title});
  }
  return drawn;
}

std::optional<Date> TimelineBuilder::due(const GraphID& id) const {
  std::optional<Node> node = graph.graph().node(id);
  if (!node || !graph.has(*node, Role::project)) return std::nullopt;
  const JSONValue* value = node->values.get(TimelineSummary::dueField);
  std::optional<Date> date = parser.date(value);
  if (!date) return std::nullopt;
  // A due value that names a day without a time covers that whole day, so the moment moves on by
  // one calendar day: due on 14 March becomes 15 March, and work ending during the 14th is not
  // late. If the calendar has no answer, the date stays as it was.
  if (parser.isDay(value)) return query.calendar.addingDays(1, *date).value_or(*date);
  return date;
}

// Fills the counts and plan end first, then the forecast dates, then the chance; each early return
// leaves the later figures absent.
TimelineSummary TimelineBuilder::summary(const EntryRefs& entries, std::optional<Date> dueAt,
                                         const ForecastRuns* runs, bool little) {
  TimelineSummary result;
  result.due = dueAt;
  EntryRefs open;
  for (const Entry* entry : entries) {
    if (entry->stage == Stage::done) continue;
    open.push_back(entry);
    if (entry->plan && (!result.planEnd || entry->plan->end() > *result.planEnd)) result.planEnd = entry->plan->end();
  }
  result.remaining = static_cast<std::int64_t>(open.size());
  // Without usable runs even a row with no open work gets no chance.
  if (little || runs == nullptr) return result;

  const Outlook ahead = outlook(open);
  const Date day0 = today();
  if (ahead.lastPosition) {
    if (std::optional<Percentiles<int>> days = runs->percentiles(*ahead.lastPosition)) {
      std::optional<std::int64_t> d50 = days->p50, d85 = days->p85;
      // Day counts from the trials are stretched only when budgets exist and the last entry has
      // one; otherwise they are used as they are.
      if (budgets && !ahead.budget.empty()) {
        d50 = stretch(*d50, cumulative(ahead.budget, 0, static_cast<double>(*d50)));
        d85 = stretch(*d85, cumulative(ahead.budget, 0, static_cast<double>(*d85)));
      }
      // Both dates are set or neither, so a reader does not meet one percentile without the other.
      if (d50 && d85) {
        result.p50 = dayAfter(day0, *d50);
        result.p85 = dayAfter(day0, *d85);
      }
    }
  }
  if (!dueAt) return result;
  // The order of the cases matters: a row with nothing open has chance 1 even when its due moment
  // has passed, while open work at or past that moment has 0.
  if (open.empty()) {
    result.chance = 1;
  } else if (*dueAt <= query.now) {
    result.chance = 0;
  } else if (ahead.lastPosition) {
    // With day0 on 10 March and a due moment at the start of 15 March this gives 5 days, which
    // flowDays() then adjusts by the budget before the trials are asked. When no open entry has a
    // position, the chance stays absent.
    const std::int64_t days = query.calendar.daysBetween(day0, *dueAt).value_or(0);
    result.chance = runs->chance(*ahead.lastPosition, flowDays(days, ahead.budget));
  }
  return result;
}

}  // namespace ovra
