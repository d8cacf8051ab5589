/*
 * Replays the scripted sample boards and checks where they end up. A DemoData function turns a
 * moment, record references and a calendar into journal events; the events are replayed with a set
 * of task types, and the resulting board is compared by title, count and field value. Some tests
 * inspect the events themselves instead, for steps the final board would not show. Moment and
 * calendar are fixed, so the expected offsets hold on any day and in any local zone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "demo/demo_data.h"
#include "model/task_date.h"
#include "model/workspace_schema.h"

namespace ovra {
namespace {

constexpr Date kNow = 1'760'000'000;
constexpr double kDay = 86400;

// Built on first use and kept until the program ends, so the returned reference stays valid in
// every test.
const Calendar& utc() {
  static const Calendar calendar(TimeZone::utc());
  return calendar;
}

// Every reference is set, and each to a different identifier, so a script that links a task to the
// wrong record is noticed.
DemoData::Refs allRefs() {
  DemoData::Refs refs;
  refs.nivi = "00000000-0000-4000-8000-000000000001";
  refs.loso = "00000000-0000-4000-8000-000000000002";
  refs.accountant = "00000000-0000-4000-8000-000000000003";
  refs.doctor = "00000000-0000-4000-8000-000000000004";
  refs.site = "00000000-0000-4000-8000-000000000005";
  refs.report = "00000000-0000-4000-8000-000000000006";
  refs.kitchen = "00000000-0000-4000-8000-000000000007";
  refs.english = "00000000-0000-4000-8000-000000000008";
  refs.checkup = "00000000-0000-4000-8000-000000000009";
  refs.deduction = "00000000-0000-4000-8000-00000000000a";
  return refs;
}

Board replay(const std::vector<JournalEvent>& events, const TypeSet& types) {
  return Board(events, types);
}
// Task types of the first space type in the standard schema; the home board is replayed with its
// own types instead.
const TypeSet& standardTypes() { return WorkspaceSchema::standard().space.front().task; }

std::vector<std::string> titles(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) out.push_back(item.title());
  return out;
}
// For stages whose order is not under test. Equal titles collapse into one, so a set alone does
// not prove how many tasks there are.
std::set<std::string> titleSet(const std::vector<Item>& items) {
  auto list = titles(items);
  return {list.begin(), list.end()};
}
// Returns the first live task with this title, or null. The pointer leads into the board, so the
// board must outlive it.
const Item* find(const Board& board, const std::string& title) {
  for (const auto& [id, item] : board.items()) {
    if (item.title() == title) return &item;
  }
  return nullptr;
}

// The main script ends with three active, two waiting, five queued and 22 done tasks.
TEST(BoardScriptsTest, WorkBoardEndsInTheSampleState) {
  const auto events = DemoData::main(kNow, allRefs(), utc());
  // This script must not set limits itself; the overrides below depend on the limit the board
  // starts with.
  for (const JournalEvent& e : events) EXPECT_EQ(e.change.as<Change::LimitsChanged>(), nullptr);
  Board board = replay(events, standardTypes());
  const std::string site = "Обновить сайт " + std::string(DemoData::siteDomain);
  EXPECT_EQ(titleSet(board.items(Stage::active)),
            (std::set<std::string>{"Подготовить отчёт за квартал", site,
                                   "Разобрать почту после отпуска"}));
  EXPECT_EQ(titleSet(board.items(Stage::waiting)),
            (std::set<std::string>{"Позвонить бухгалтеру", "Согласовать дизайн с Ниви"}));
  // Compared as a list, because the order of the queue is part of the sample state.
  EXPECT_EQ(titles(board.items(Stage::queue)),
            (std::vector<std::string>{"Перенести сайт на новый хостинг", "Пост про WIP-лимиты",
                                      "Заказать картриджи HP 305", "Подготовить план на октябрь",
                                      "Написать Лосо про встречу"}));
  EXPECT_EQ(board.count(Stage::done), 22);

  // Four moves past the limit of 3, all with the retry's reason.
  std::vector<std::pair<std::string, double>> overrides;
  // Overrides are kept in the order they happened, so the ages in days fall from 7.5 to 0.1. An
  // age is (kNow - o.at) / kDay: 6 hours ago would be 0.25.
  for (const Board::Override& o : board.overrides) {
    EXPECT_EQ(o.reason, "срочно");
    EXPECT_EQ(o.stage, Stage::active);
    overrides.emplace_back(board.items().at(o.itemID).title(), (kNow - o.at) / kDay);
  }
  const std::vector<std::pair<std::string, double>> expected = {
      {"Переписать раздел «Цены»", 7.5}, {"Позвонить бухгалтеру", 6.5},
      {"Отправить акт сверки", 0.24}, {"Разобрать входящие", 0.1}};
  // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
  // size.
  ASSERT_EQ(overrides.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(overrides[i].first, expected[i].first);
    // Dividing seconds by 86400 leaves rounding error; the tolerance of 1e-9 days is under a tenth
    // of a millisecond.
    EXPECT_NEAR(overrides[i].second, expected[i].second, 1e-9);
  }

  const Item* accountant = find(board, "Позвонить бухгалтеру");
  const Item* design = find(board, "Согласовать дизайн с Ниви");
  const Item* report = find(board, "Подготовить отчёт за квартал");
  const Item* plan = find(board, "Подготовить план на октябрь");
  // Stops here when a title is missing, before the pointers are dereferenced.
  ASSERT_TRUE(accountant && design && report && plan);
  // Half a day in the past, so this check has already come due, while the design task's check is
  // two days ahead.
  EXPECT_EQ(accountant->values.at("checkAt"), JSONValue(TaskDate::momentString(kNow - 0.5 * kDay)));
  EXPECT_EQ(design->values.at("checkAt"), JSONValue(TaskDate::momentString(kNow + 2 * kDay)));
  // Links are stored as a list of identifier texts. The expected identifier is read from the
  // replayed board, which proves that the link points at the task found there.
  EXPECT_EQ(report->values.at("related"),
            JSONValue(JSONValue::Array{JSONValue(accountant->id.uuidString())}));
  // The links form a chain: the plan points to the report, and the report to the accountant call.
  EXPECT_EQ(plan->values.at("related"),
            JSONValue(JSONValue::Array{JSONValue(report->id.uuidString())}));
  EXPECT_EQ(accountant->values.at("assignee"), JSONValue(*allRefs().accountant));
}

// One row per board: the script to run and the state it must end in. Active and waiting are named
// by title; done and queued are only counted.
struct Expected {
  const char* name;
  std::function<std::vector<JournalEvent>(Date, const DemoData::Refs&, const Calendar&)> script;
  std::set<std::string> active;
  std::set<std::string> waiting;
  std::int64_t done;
  std::int64_t queued;
};

// Unlike the main script, these four open by setting their own limits, and no move in them goes
// past a limit.
TEST(BoardScriptsTest, OtherBoardsStartWithTheirLimitsAndEndInTheSampleState) {
  const std::vector<Expected> cases = {
      {"personal", DemoData::personal, {"Английский: 2 урока в неделю"}, {}, 4, 4},
      {"health", DemoData::healthBoard, {"Бегать 3 раза в неделю"}, {"Получить результаты анализов"}, 3, 3},
      {"home", DemoData::homeBoard, {"Починить кран на кухне"}, {}, 4, 4},
      {"money", DemoData::moneyBoard, {"Подать на налоговый вычет"}, {}, 4, 2},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events = c.script(kNow, allRefs(), utc());
    ASSERT_FALSE(events.empty());
    // Gives null when the first event is of another kind, hence the check before the limits are
    // read.
    const auto* limits = events.front().change.as<Change::LimitsChanged>();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->limits, (Limits{2, std::nullopt}));
    // The limits are set 45 days before kNow, as the very first event, so the later moves are
    // replayed under them.
    EXPECT_DOUBLE_EQ(events.front().at, kNow - 45 * kDay);
    // Chosen by the row's name: only home is replayed with the types of its own space type, which
    // its tasks' values and types belong to.
    const TypeSet& types = std::string(c.name) == "home"
                               ? DemoData::schema().spaceType("home").task
                               : standardTypes();
    Board board = replay(events, types);
    EXPECT_EQ(titleSet(board.items(Stage::active)), c.active);
    EXPECT_EQ(titleSet(board.items(Stage::waiting)), c.waiting);
    EXPECT_EQ(board.count(Stage::done), c.done);
    EXPECT_EQ(board.count(Stage::queue), c.queued);
    // An override would be recorded for a move past a limit, so an empty list shows the script
    // stayed within its own limits all along.
    EXPECT_TRUE(board.overrides.empty());
  }
}

// Looks at single field values, which the titles and counts checked above cannot vouch for.
TEST(BoardScriptsTest, HealthWaitAndHomeValuesLandOnTheirTasks) {
  Board health = replay(DemoData::healthBoard(kNow, allRefs(), utc()), standardTypes());
  const Item* results = find(health, "Получить результаты анализов");
  ASSERT_NE(results, nullptr);
  // A field that was never set makes at() throw, which fails the test just as a wrong value would.
  EXPECT_EQ(results->values.at("waitingFor"), JSONValue("ответа из клиники"));
  // The expected text is built with the same formatter from kNow plus one day, so the moment is
  // compared rather than a hand-written string.
  EXPECT_EQ(results->values.at("checkAt"), JSONValue(TaskDate::momentString(kNow + kDay)));
  EXPECT_EQ(results->values.at("assignee"), JSONValue(*allRefs().doctor));

  Board home = replay(DemoData::homeBoard(kNow, allRefs(), utc()),
                      DemoData::schema().spaceType("home").task);
  const Item* tap = find(home, "Починить кран на кухне");
  const Item* mixer = find(home, "Купить смеситель");
  ASSERT_TRUE(tap && mixer);
  EXPECT_EQ(tap->values.at("place"), JSONValue("home"));
  EXPECT_EQ(tap->values.at("budget"), JSONValue(3000));
  // The type is optional on a task, so the comparison also fails when none was set.
  EXPECT_EQ(mixer->type, std::optional<std::string>("purchase"));
  EXPECT_EQ(mixer->values.at("price"), JSONValue(4500));
  // The project is stored as the identifier text of the kitchen record from allRefs(), not as its
  // title.
  EXPECT_EQ(mixer->values.at("project"), JSONValue(*allRefs().kitchen));
}

// With one reference absent the script must still run and drop just the steps that need it.
TEST(BoardScriptsTest, AMissingSiteRecordLeavesOnlyItsReferenceStepsOut) {
  DemoData::Refs refs = allRefs();
  refs.site.reset();
  const auto with = DemoData::main(kNow, allRefs(), utc());
  const auto without = DemoData::main(kNow, refs, utc());
  // Exactly three events disappear. The sizes are unsigned, so a longer second script would wrap
  // to a huge number and still fail.
  EXPECT_EQ(with.size() - without.size(), 3u);
  for (const JournalEvent& e : without) {
    if (const auto* p = e.change.as<Change::Patched>()) {
      auto project = p->values.find("project");
      // Patches without a project are passed over, and other projects are allowed; only the absent
      // site's identifier must not turn up.
      if (project != p->values.end()) {
        EXPECT_NE(project->second, JSONValue(*allRefs().site));
      }
    }
  }
}

// Counts patches holding notes that come directly after a creation, so a notes patch placed later
// in the script would not be counted.
TEST(BoardScriptsTest, EveryCreationWithNotesYieldsItsNotesPatch) {
  // Creations with notes: personal 2, work 3, money 1.
  const std::vector<std::pair<std::vector<JournalEvent>, std::size_t>> boards = {
      {DemoData::personal(kNow, allRefs(), utc()), 2},
      {DemoData::main(kNow, allRefs(), utc()), 3},
      {DemoData::moneyBoard(kNow, allRefs(), utc()), 1},
  };
  for (const auto& [events, expected] : boards) {
    std::size_t notes = 0;
    // Starts at 1 because each event is judged together with the one before it; an empty script
    // simply counts 0.
    for (std::size_t i = 1; i < events.size(); ++i) {
      const auto* p = events[i].change.as<Change::Patched>();
      if (p && p->values.contains("notes") && events[i - 1].change.as<Change::Added>()) ++notes;
    }
    EXPECT_EQ(notes, expected);
  }
}

}  // namespace
}  // namespace ovra
