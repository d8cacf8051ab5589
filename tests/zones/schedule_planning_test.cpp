/*
 * Checks the path from a ScheduleSpec, which names other nodes by title, to graph changes and
 * back. scheduleChanges looks the titles up in the given view and returns a plan without
 * performing it. A plan must therefore be performed before a later one can refer to what it
 * creates. scheduleSpec reads a stored schedule back into a spec, and the templates must survive
 * that round trip unchanged. A spec that cannot be planned throws ScheduleIssues with all its
 * problems together.
 */
#include "zones/schedule_planning.h"

#include <gtest/gtest.h>

#include "model/ovra_graph.h"
#include "zones/zones_fixture.h"

namespace ovra {
namespace {

using zones_test::ZonesGraph;

std::vector<std::string> printed(const ScheduleIssues& issues) {
  std::vector<std::string> out;
  for (const ScheduleIssue& issue : issues.problems()) out.push_back(issue.description());
  return out;
}

// The printed issues scheduleChanges throws; fails the test when it plans.
std::vector<std::string> refusal(const OvraGraph& graph, const ScheduleSpec& spec, const char* space) {
  try {
    scheduleChanges(graph, spec, GraphID(space));
  } catch (const ScheduleIssues& issues) {
    return printed(issues);
  }
  ADD_FAILURE() << "planned " << spec.title;
  return {};
}

// "kind from>to" of each change, ids replaced by the names given for them.
std::vector<std::string> shape(const std::vector<GraphChange>& changes, const Graph& graph) {
  // A created node gives its type and title, as in "node schedule Будни", and an edge gives only
  // its relation's key. Other changes are skipped. The title is read unchecked, so each created
  // node must have one as text.
  std::vector<std::string> out;
  for (const GraphChange& change : changes) {
    if (const auto* node = change.as<GraphChange::NodeCreated>()) {
      out.push_back("node " + graph.type(node->type)->key + " " + node->values.get("title")->string()->c_str());
    } else if (const auto* edge = change.as<GraphChange::EdgeCreated>()) {
      out.push_back("edge " + graph.relation(edge->type)->key);
    }
  }
  return out;
}

TEST(SchedulePlanningTest, TemplatesPlanPerformAndReadBack) {
  ZonesGraph g;
  // The weekdays template names this project as a budget, so it must exist before planning or the
  // title would be refused as unknown.
  g.node("site", "project", {{"title", std::string(ScheduleSpec::siteProjectTitle)}});
  OvraGraph view = g.view();
  PlannedNode work = scheduleChanges(view, ScheduleSpec::weekdays(), GraphID("space:main"));
  EXPECT_EQ(shape(work.changes, view.graph()),
            (std::vector<std::string>{"node schedule Будни", "edge schedules", "node zone Глубокая работа",
                                      "edge zones", "edge budget"}));
  const auto* created = work.changes[0].as<GraphChange::NodeCreated>();
  ASSERT_TRUE(created);
  // The plan's id is the schedule's, although the plan creates a window too.
  EXPECT_EQ(created->id, work.id);
  // The text is compared whole, so the order of the keys counts, and values that are not set must
  // leave no key.
  EXPECT_EQ(JSONValue(created->values).serialized(),
            R"({"title":"Будни","color":"purple","weekdays":["mon","tue","wed","thu","fri"]})");
  EXPECT_EQ(work.changes[1].as<GraphChange::EdgeCreated>()->from, GraphID("space:main"));
  EXPECT_EQ(work.changes[4].as<GraphChange::EdgeCreated>()->to, GraphID("site"));
  // The vacation template replaces the schedule titled "Будни", so this plan has to be in the view
  // before the next one is made.
  view.perform(work.changes, 10);

  PlannedNode away = scheduleChanges(view, ScheduleSpec::vacation(), GraphID("space:main"));
  EXPECT_EQ(shape(away.changes, view.graph()),
            (std::vector<std::string>{"node schedule Отпуск", "edge schedules", "edge replaces"}));
  EXPECT_EQ(away.changes[2].as<GraphChange::EdgeCreated>()->to, work.id);
  view.perform(away.changes, 11);

  EXPECT_EQ(scheduleSpec(view, work.id), ScheduleSpec::weekdays());
  EXPECT_EQ(scheduleSpec(view, away.id), ScheduleSpec::vacation());
  ScheduleBook book = schedules(view, std::nullopt);
  EXPECT_TRUE(book.issues().empty());
  EXPECT_EQ(book.replacedBy().at(work.id), std::vector<GraphID>{away.id});
}

TEST(SchedulePlanningTest, TitlesNameTheFirstCandidate) {
  ZonesGraph g;
  // Two schedules share the title, and the one created earlier, s1 at time 1, is taken.
  g.schedule("s1", {{"title", "Будни"}}, 1);
  g.schedule("s2", {{"title", "Будни"}}, 2);
  g.node("board", "board", {{"title", "Сайт"}});
  // The board is added first under the same title, yet the project wins: budgetCandidates puts
  // projects ahead of boards here.
  g.node("project", "project", {{"title", "Сайт"}});
  ScheduleSpec spec{.title = "Новое",
                    .replaces = {"Будни"},
                    .zones = {ZoneSpec{.title = "W", .start = *ClockTime::parse("09:00"),
                                       .end = *ClockTime::parse("10:00"), .budget = {"Сайт"}}}};
  PlannedNode planned = scheduleChanges(g.view(), spec, GraphID("space:main"));
  // The order is schedule, its edge, the replaces edge, window, its edge, budget edge. That puts
  // the two looked-up targets at 2 and 5.
  ASSERT_EQ(planned.changes.size(), 6u);
  EXPECT_EQ(planned.changes[2].as<GraphChange::EdgeCreated>()->to, GraphID("s1"));
  EXPECT_EQ(planned.changes[5].as<GraphChange::EdgeCreated>()->to, GraphID("project"));
  EXPECT_EQ(budgetCandidates(g.view()).front().id, GraphID("project"));
}

TEST(SchedulePlanningTest, RefusesWithEveryProblem) {
  ZonesGraph g;
  g.node("board", "board", {{"title", "Доска"}});
  OvraGraph view = g.view();
  EXPECT_EQ(refusal(view, ScheduleSpec::vitamins(), "board"),
            std::vector<std::string>{"«Каждый день», schedules: нет «schedules»"});
  // An id that is not in the graph is refused with the same message as a node that cannot hold
  // schedules.
  EXPECT_EQ(refusal(view, ScheduleSpec::vitamins(), "nowhere"),
            std::vector<std::string>{"«Каждый день», schedules: нет «schedules»"});
  // What the reader refuses is refused before anything is stored, and every
  // unknown title is reported too.
  ScheduleSpec bad{.title = "S",
                   .replaces = {"Нет такого"},
                   .zones = {ZoneSpec{.title = "", .start = *ClockTime::parse("24:00"), .end = *ClockTime::parse("24:00")},
                             ZoneSpec{.title = "W", .start = *ClockTime::parse("09:00"),
                                      .end = *ClockTime::parse("10:00"), .budget = {"Ничто", "Доска"}}}};
  // The values of the windows are checked before titles are looked up. The untitled window's
  // issues appear under the schedule's title, S. "Доска" names the board above, so only "Ничто" is
  // reported from that budget.
  EXPECT_EQ(refusal(view, bad, "space:main"),
            (std::vector<std::string>{"«S», zones: нужно название",
                                      "«S», start: «24:00» — не время «ЧЧ:ММ» (00:00–24:00)",
                                      "«S», replaces: нет «Нет такого»", "«W», budget: нет «Ничто»"}));
}

TEST(SchedulePlanningTest, ReadingBackSkipsWhatIsGone) {
  ZonesGraph g;
  g.schedule("s", {{"title", "S"}, {"color", "red"}, {"notes", "n"}});
  g.schedule("a", {{"title", "A"}});
  g.schedule("b", {{"title", "B"}});
  g.link(GraphID("s"), "replaces", GraphID("a"));
  g.link(GraphID("s"), "replaces", GraphID("b"));
  g.window("w", "s", {{"title", "W"}, {"start", "09:00"}, {"end", "10:00"}});
  // The link to a was made while a existed. After the removal its title is skipped in replaces,
  // and the rest of the spec is still read.
  g.remove("a");
  std::optional<ScheduleSpec> spec = scheduleSpec(g.view(), GraphID("s"));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->replaces, std::vector<std::string>{"B"});
  EXPECT_EQ(spec->notes, "n");
  ASSERT_EQ(spec->zones.size(), 1u);
  // The schedule's own colour is not copied into the window, so planning this spec again would not
  // turn an inherited colour into a stored one.
  EXPECT_FALSE(spec->zones[0].color);
  // A window's id gives no spec, and neither does that of a removed schedule, so callers must test
  // the result.
  EXPECT_FALSE(scheduleSpec(g.view(), GraphID("w")));
  EXPECT_FALSE(scheduleSpec(g.view(), GraphID("a")));
}

}  // namespace
}  // namespace ovra
