/*
 * Lays out small task histories with a Script and checks the journal events it yields. A test
 * states its steps in days before a fixed now, in any order, then calls events(), which returns
 * them by date. It then reads the changes one by one, or replays them on a Board to see the state
 * they add up to. The fixed clock and the UTC zone keep every expected moment the same on each
 * run.
 */
#include "demo/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/task_date.h"
#include "model/workspace_schema.h"

namespace ovra {
namespace {

constexpr Date kNow = 1'760'000'000;  // 2025-10-09T08:53:20Z
constexpr double kDay = 86400;

Script script(long limit = 3) {
  return Script(kNow, limit, WorkspaceSchema::standard().space.front().task, TimeZone::utc());
}

// The change kinds of the events, by name, with their moments in days before now.
struct Seen {
  std::string kind;
  double daysAgo;
  friend bool operator==(const Seen&, const Seen&) = default;
};
// Turns moments back into days before now, so an event 518400 seconds back reads as 6. Seen
// compares daysAgo exactly; this holds because the expected moments fall on whole seconds: 492480
// / 86400 gives the literal 5.7 again.
std::vector<Seen> seen(const std::vector<JournalEvent>& events) {
  std::vector<Seen> out;
  for (const JournalEvent& e : events) {
    out.push_back({std::string(Change::name(e.change.kind())), (kNow - e.at) / kDay});
  }
  return out;
}

void PrintTo(const Seen& s, std::ostream* os) { *os << s.kind << "@" << s.daysAgo; }

// A board rebuilt from the events.
Board replayed(const std::vector<JournalEvent>& events) {
  return Board(events, WorkspaceSchema::standard().space.front().task);
}

TEST(ScriptTest, LimitsStepOnlyWhenTheLimitDiffersFromTheFreshBoard) {
  // A fresh board already has the limit 3, so the default script() adds no leading limits event
  // and the other tests can count and index events from their own first step.
  EXPECT_TRUE(script(3).events().empty());
  auto events = script(2).events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_DOUBLE_EQ(events[0].at, kNow - 45 * kDay);
  const auto* changed = events[0].change.as<Change::LimitsChanged>();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->limits, (Limits{2, std::nullopt}));
}

TEST(ScriptTest, StepsRunByDateThenInTheOrderAdded) {
  Script s = script();
  s.note("first at day 1", 1);
  s.note("second at day 1", 1);
  s.note("added last, earliest", 2);
  s.note("   ", 0.5);  // blank: no event
  std::vector<std::string> texts;
  // The change is dereferenced without a check, so this loop relies on the script holding nothing
  // but notes.
  for (const JournalEvent& e : s.events()) texts.push_back(e.change.as<Change::Noted>()->text);
  // Day 2 lies further back than day 1 and comes first although it was added last; the two notes
  // of day 1 tie and keep the order in which they were added.
  EXPECT_EQ(texts, (std::vector<std::string>{"added last, earliest", "first at day 1",
                                             "second at day 1"}));
}

TEST(ScriptTest, FinishedTaskIsCreatedStartedAndDoneAtItsDays) {
  Script s = script();
  s.finished("Задача", 6, 0.3);
  // The work starts 6 days ago and takes 0.3 days, so the second move falls at 6 - 0.3 = 5.7. The
  // task itself is added 1.5 days before the start, at 7.5.
  EXPECT_EQ(seen(s.events()), (std::vector<Seen>{{"added", 7.5}, {"moved", 6}, {"moved", 5.7}}));
  Board board = replayed(s.events());
  ASSERT_EQ(board.items(Stage::done).size(), 1u);
}

TEST(ScriptTest, WaitingTaskGetsItsCheckMomentAfterTheMoveToWaiting) {
  Script s = script();
  // The last argument also counts days before now, so -2 means two days ahead, which is the kNow +
  // 2 * kDay expected for checkAt below.
  s.waiting("Ждём", 5, 4, "ответа", -2);
  auto events = s.events();
  ASSERT_EQ(events.size(), 4u);
  // The patch follows the move by a thousandth of a day, 86.4 seconds, so sorting by date can't
  // put it first. A tolerance is needed because the difference of two such large moments isn't
  // exact.
  EXPECT_NEAR(events[3].at - events[2].at, 86.4, 1e-6);
  const auto* patched = events[3].change.as<Change::Patched>();
  ASSERT_NE(patched, nullptr);
  EXPECT_EQ(patched->values.at("waitingFor"), JSONValue("ответа"));
  EXPECT_EQ(patched->values.at("checkAt"), JSONValue(TaskDate::momentString(kNow + 2 * kDay)));
  Board board = replayed(events);
  EXPECT_EQ(board.items(Stage::waiting).size(), 1u);
}

TEST(ScriptTest, MovesIntoAFullStageBecomeOverrides) {
  // With room for one task, the finished one has left by day 19, A takes the place on day 9, and B
  // and C then enter over the limit. That gives two overrides and three active tasks.
  Script s = script(1);
  s.finished("Сделано", 20, 1);  // in progress only on its own
  s.create("A", 10, "");
  s.move("A", Stage::active, 9);
  s.create("B", 10, "");
  s.move("B", Stage::active, 8);  // full, no reason: "срочно"
  s.create("C", 10, "");
  s.move("C", Stage::active, 7, "горит");  // full, own reason kept
  s.move("C", Stage::active, 6);  // already there: nothing
  // No task has this title, so the step has no effect on the overrides or the count.
  s.move("никогда", Stage::active, 5);
  Board board = replayed(s.events());
  ASSERT_EQ(board.overrides.size(), 2u);
  EXPECT_EQ(board.overrides[0].reason, "срочно");
  EXPECT_EQ(board.overrides[1].reason, "горит");
  EXPECT_EQ(board.count(Stage::active), 3);
  // The first move into the free stage drops its reason.
  Script free = script(3);
  free.create("A", 2, "");
  free.move("A", Stage::active, 1, "причина");
  auto events = free.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].change.as<Change::Moved>()->reason, std::nullopt);
}

TEST(ScriptTest, CreationNotesAreTrimmedAndBlankNotesWriteNothing) {
  Script s = script();
  s.create("С заметкой", 2, "  текст\n");
  s.create("Пустая", 1, " \n ");
  auto events = s.events();
  // The first task gives two events, its creation and a patch with the trimmed note; the second
  // gives only its creation, because its note is blank.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].change.as<Change::Patched>()->values.at("notes"), JSONValue("текст"));
  EXPECT_NE(events[2].change.as<Change::Added>(), nullptr);
}

TEST(ScriptTest, LinksAppendUpperCaseIdentifiersAndALaterTitleWins) {
  Script s = script();
  s.create("A", 5, "");
  s.create("B", 5, "");
  s.link("A", "B", 4);
  s.link("A", "B", 3);  // a duplicate the schema's unique items refuse
  s.link("A", "нет такой", 3);
  s.create("A", 2, "");  // later steps address the newer "A"
  s.top("A", 1);
  auto events = s.events();
  // Three creations, one link and one ranking remain; the repeated link and the link to an unknown
  // title leave no event. By date the newer "A" of day 2 lands at index 3, after the link of day
  // 4.
  ASSERT_EQ(events.size(), 5u);
  const auto* patched = events[2].change.as<Change::Patched>();
  ASSERT_NE(patched, nullptr);
  const UUID b = events[1].change.as<Change::Added>()->id;
  EXPECT_EQ(patched->values.at("related"), JSONValue(JSONValue::Array{JSONValue(b.uuidString())}));
  const UUID newer = events[3].change.as<Change::Added>()->id;
  EXPECT_EQ(events[4].change.as<Change::Ranked>()->id, newer);
}

}  // namespace
}  // namespace ovra
