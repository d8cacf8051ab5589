/*
 * Checks how TimelineAgenda gives tasks a status, puts them in working order and applies both to
 * the rows of a model. Small hand-written tables fix the individual rules first. The ordering is
 * then compared with a slow but simple loop on random graphs, where cycles, repeated ids and equal
 * starts can occur together. The last test sends a whole model through arrange, which gathers
 * starts from plans, forecasts, bars and milestones, orders the rows' tasks by them and derives
 * the statuses row by row.
 */
#include "timeline/timeline_agenda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;
using Kind = TimelineAgenda::Status::Kind;

std::vector<std::string> ids(const std::vector<TimelineTask>& tasks) {
  std::vector<std::string> out;
  for (const TimelineTask& t : tasks) out.push_back(t.id.rawValue());
  return out;
}

// The waiting task is the first argument: waits("a", "b") puts a after b. Swapping the two
// reverses the expected order.
TimelineDependency waits(const char* waiting, const char* blocker) {
  return {TimelineDependency::edgeID(waiting, blocker), waiting, blocker, false};
}

// List order decides who is next: the first queued, unblocked task that is not an event. "meet" is
// passed over as an event and "stuck" for its blockers, so "first" gets next and "second" gets
// canStart. A done stage outranks blockers, so "fin" reads as done although it still lists "x".
TEST(TimelineAgendaTest, StatusesGiveOneNextPerCall) {
  std::vector<TimelineTask> tasks = {task("run", Stage::active),
                                     task("hold", Stage::waiting),
                                     task("fin", Stage::done, {"x"}),
                                     task("meet", Stage::queue, {}, true),
                                     task("stuck", Stage::queue, {"x", "y"}),
                                     task("first"),
                                     task("second"),
                                     task("meet2", Stage::queue, {"x"}, true)};
  TimelineAgenda::Statuses statuses = TimelineAgenda::statuses(tasks);
  EXPECT_EQ(statuses.at("run"), TimelineAgenda::Status::of(Kind::inProgress));
  EXPECT_EQ(statuses.at("hold"), TimelineAgenda::Status::of(Kind::waiting));
  EXPECT_EQ(statuses.at("fin"), TimelineAgenda::Status::of(Kind::done));
  EXPECT_FALSE(statuses.contains("meet"));  // an unblocked event has no status
  EXPECT_EQ(statuses.at("stuck"), TimelineAgenda::Status::blockedBy({"x", "y"}));
  EXPECT_EQ(statuses.at("first"), TimelineAgenda::Status::of(Kind::next));
  EXPECT_EQ(statuses.at("second"), TimelineAgenda::Status::of(Kind::canStart));
  EXPECT_EQ(statuses.at("meet2"), TimelineAgenda::Status::blockedBy({"x"}));

  // A later entry of the same id replaces the earlier one.
  TimelineAgenda::Statuses again = TimelineAgenda::statuses({task("a"), task("a", Stage::active)});
  // Had the queued copy won, this would read next instead.
  EXPECT_EQ(again.at("a"), TimelineAgenda::Status::of(Kind::inProgress));
}

TEST(TimelineAgendaTest, OrderPutsBlockersFirstThenEarliestStart) {
  struct Case {
    const char* name;
    std::vector<TimelineTask> tasks;
    TimelineAgenda::Dates starts;
    TimelineAgenda::Dates finished;
    std::vector<TimelineDependency> dependencies;
    std::vector<std::string> order;
  };
  // In "no start comes later", c (start 3) leads; b has no start but must precede a, so a comes
  // last in spite of its start of 1. In "finished first, undated first", d2 has no finish moment
  // and leads, then d3 at 20 and d1 at 50, with the open o1 behind them although it starts at 0.
  // In the two cycles neither task is free, so the start decides (5 before 9), or the list
  // position when both starts are missing.
  const Case cases[] = {
      {"blocker first",
       {task("a"), task("b")},
       {{"a", 1}, {"b", 5}},
       {},
       {waits("a", "b")},
       {"b", "a"}},
      {"cycle by start",
       {task("a"), task("b")},
       {{"a", 9}, {"b", 5}},
       {},
       {waits("a", "b"), waits("b", "a")},
       {"b", "a"}},
      {"cycle by position",
       {task("a"), task("b")},
       {},
       {},
       {waits("a", "b"), waits("b", "a")},
       {"a", "b"}},
      {"no start comes later",
       {task("a"), task("b"), task("c")},
       {{"a", 1}, {"c", 3}},
       {},
       {waits("a", "b")},
       {"c", "b", "a"}},
      {"finished first, undated first",
       {task("o1"), task("d1", Stage::done), task("d2", Stage::done), task("d3", Stage::done)},
       {{"o1", 0}},
       {{"d1", 50}, {"d3", 20}},
       {waits("o1", "d1")},
       {"d2", "d3", "d1", "o1"}},
      {"self and outside dependencies drop out",
       {task("a"), task("b")},
       {{"a", 2}, {"b", 1}},
       {},
       {waits("a", "a"), waits("b", "zz")},
       {"b", "a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(TimelineAgenda::order(c.tasks, c.starts, c.finished, c.dependencies)), c.order)
        << c.name;
  }
}

// The order's open part exactly as a plain loop takes it: each step scans
// every remaining position.
std::vector<std::string> naiveOpenOrder(const std::vector<TimelineTask>& tasks,
                                        const TimelineAgenda::Dates& starts,
                                        const std::vector<TimelineDependency>& dependencies) {
  // Positions from here on index this filtered list, not the input. A done blocker has no
  // position, so a dependency on it counts as met.
  std::vector<const TimelineTask*> open;
  for (const TimelineTask& t : tasks) {
    if (t.stage != Stage::done) open.push_back(&t);
  }
  // The first match wins, so when an id repeats, the later copy neither waits for anything nor
  // holds anything back.
  auto positionOf = [&](const GraphID& id) -> std::optional<std::size_t> {
    for (std::size_t p = 0; p < open.size(); ++p) {
      if (open[p]->id == id) return p;
    }
    return std::nullopt;
  };
  // Sets make a repeated edge count once. Self-edges are skipped below, because a task needing
  // itself could not become free.
  std::vector<std::set<std::size_t>> needs(open.size());
  for (const TimelineDependency& d : dependencies) {
    std::optional<std::size_t> w = positionOf(d.waiting), b = positionOf(d.blocker);
    if (w && b && *w != *b) needs[*w].insert(*b);
  }
  // Infinity sorts a task without a start behind those with one, and ties between such tasks fall
  // to position.
  auto start = [&](std::size_t p) {
    auto found = starts.find(open[p]->id);
    return found == starts.end() ? std::numeric_limits<double>::infinity() : found->second;
  };
  std::set<std::size_t> remaining;
  for (std::size_t p = 0; p < open.size(); ++p) remaining.insert(p);
  std::vector<std::string> out;
  // Each pass removes exactly one position, so the loop ends even when the graph has cycles.
  while (!remaining.empty()) {
    std::vector<std::size_t> ready;
    for (std::size_t p : remaining) {
      bool free = std::none_of(needs[p].begin(), needs[p].end(),
                               [&](std::size_t n) { return remaining.contains(n); });
      if (free) ready.push_back(p);
    }
    // Nobody is free, so a cycle is left. All remaining positions then compete, including tasks
    // that merely wait behind the cycle.
    if (ready.empty()) ready.assign(remaining.begin(), remaining.end());
    std::size_t best = ready[0];
    for (std::size_t p : ready) {
      // Pairs compare start first and position second: with starts 3, 1, 1 at positions 0, 1, 2,
      // position 1 is taken.
      if (std::make_pair(start(p), p) < std::make_pair(start(best), best)) best = p;
    }
    out.push_back(open[best]->id.rawValue());
    remaining.erase(best);
  }
  return out;
}

TEST(TimelineAgendaTest, OrderMatchesThePlainLoopOnRandomGraphsWithCycles) {
  // The fixed seed replays the same graphs on every run, so a reported round can be reproduced.
  std::mt19937_64 random(20250301);
  for (int round = 0; round < 200; ++round) {
    std::size_t n = 1 + random() % 24;
    std::vector<TimelineTask> tasks;
    TimelineAgenda::Dates starts;
    for (std::size_t i = 0; i < n; ++i) {
      // A few ids repeat: a task listed twice keeps its first position.
      std::string id = std::string("t").append(std::to_string(random() % (n + 3)));
      Stage stage = random() % 6 == 0 ? Stage::done : Stage::queue;
      tasks.push_back(task(id.c_str(), stage));
      // Starts are whole numbers from 0 to 4, which makes ties frequent, and about a third of the
      // draws set none. The map is keyed by id, so copies of a task share one start.
      if (random() % 3 != 0) starts[GraphID(id)] = static_cast<double>(random() % 5);
    }
    std::vector<TimelineDependency> dependencies;
    std::size_t edges = random() % (2 * n + 1);
    for (std::size_t e = 0; e < edges; ++e) {
      // Both ends are drawn freely, so self-edges, edges to done tasks and cycles are possible.
      const TimelineTask& w = tasks[random() % n];
      const TimelineTask& b = tasks[random() % n];
      dependencies.push_back({"e", w.id, b.id, false});
    }
    std::vector<std::string> expected = naiveOpenOrder(tasks, starts, dependencies);
    std::vector<std::string> got = ids(TimelineAgenda::order(tasks, starts, {}, dependencies));
    // Done tasks lead the result, so the open part is its tail. For 10 tasks of which 7 are open,
    // the last 7 ids are compared.
    std::vector<std::string> open(got.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                  got.end());
    ASSERT_EQ(got.size(), tasks.size());
    ASSERT_EQ(open, expected) << "round " << round;
  }
}

TEST(TimelineAgendaTest, ArrangeOrdersEveryRowAndKeepsHiddenTasksStatuses) {
  TimelineRow first;
  first.key = TimelineRow::Key::group("p1");
  TimelineTask planned = task("planned");
  // The second number is a length, not an end: this plan runs from 300 to 400.
  planned.plan = DateInterval{300, 100};
  TimelineTask forecast = task("forecast");
  forecast.forecast = TimelineForecast(200, 400, 500, false, 1);
  TimelineTask pending = task("pending");
  pending.plan = DateInterval{50, 10};
  first.tasks = {task("done", Stage::done), planned, forecast, task("marked"),
                 task("event", Stage::queue, {}, true)};
  first.pending = {pending};
  // "marked" and "done" each have a bar and a milestone, in opposite order: 250 against 240, and
  // 10 against 30. The earlier moment must win both times.
  first.bars = {bar("marked", TimelineBar::Kind::active, 250, 260),
                bar("done", TimelineBar::Kind::active, 10, 20)};
  // The due mark carries the project's id, so its early moment of 1 must not move a task.
  first.milestones = {{"marked#done", "marked", TimelineMilestone::Kind::done, 240, ""},
                      {"event#event", "event", TimelineMilestone::Kind::event, 100, ""},
                      {"p1#due", "p1", TimelineMilestone::Kind::due, 1, ""},
                      {"done#done", "done", TimelineMilestone::Kind::done, 30, ""}};
  first.summary.remaining = 4;
  TimelineRow second;
  second.key = TimelineRow::Key::none();
  second.tasks = {task("other")};

  TimelineModel model{
      TimelineQuery(GraphID("workspace"), DateInterval{0, 1000}, TimelineGrouping::project,
                    std::nullopt, TimelineScale::day, 0, in("UTC"), 10, 1, Rhythm{}),
      {first, second},
      {waits("pending", "planned")},
      {},
      {},
      {},
      false};

  // The first option shows done tasks; the second lists the keys of collapsed rows.
  TimelineAgenda::Result shown = TimelineAgenda::arrange(model, {true, {}});
  ASSERT_EQ(shown.rows.size(), 2u);
  // Starts: event 100, forecast 200, marked 240 (its done mark before its
  // bar), planned 300; pending (50) waits for planned.
  EXPECT_EQ(ids(shown.rows[0].tasks), (std::vector<std::string>{"done", "event", "forecast",
                                                                "marked", "planned", "pending"}));
  EXPECT_TRUE(shown.rows[0].pending.empty());
  EXPECT_EQ(shown.rows[0].bars, first.bars);
  EXPECT_EQ(shown.starts.at("marked"), 240);
  EXPECT_EQ(shown.starts.at("done"), 10);
  EXPECT_FALSE(shown.starts.contains("other"));
  // "planned" stands before "forecast" in the input row, so this shows that next is given in
  // arranged order.
  EXPECT_EQ(shown.statuses.at("forecast"), TimelineAgenda::Status::of(Kind::next));
  EXPECT_EQ(shown.statuses.at("marked"), TimelineAgenda::Status::of(Kind::canStart));
  EXPECT_EQ(shown.statuses.at("other"), TimelineAgenda::Status::of(Kind::next));  // its own row

  // Hiding done tasks and collapsing a row shortens the shown lists, while the statuses must still
  // cover what was left out.
  TimelineAgenda::Result hidden =
      TimelineAgenda::arrange(model, {false, {TimelineRow::Key::none()}});
  EXPECT_EQ(ids(hidden.rows[0].tasks),
            (std::vector<std::string>{"event", "forecast", "marked", "planned", "pending"}));
  EXPECT_EQ(hidden.statuses.at("done"), TimelineAgenda::Status::of(Kind::done));
  EXPECT_TRUE(hidden.rows[1].tasks.empty());  // collapsed, yet with a status
  EXPECT_EQ(hidden.statuses.at("other"), TimelineAgenda::Status::of(Kind::next));

  model.rows.clear();
  TimelineAgenda::Result none = TimelineAgenda::arrange(model, {true, {}});
  EXPECT_TRUE(none.rows.empty());
  EXPECT_TRUE(none.statuses.empty());
  EXPECT_TRUE(none.starts.empty());
}

}  // namespace
}  // namespace ovra
