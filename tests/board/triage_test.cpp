/*
 * Checks how the board judges ageing and neglected tasks: age bands, the ordered triage list, and
 * the two watches that report a task once. The tests write events into a FlowJournal at offsets
 * from one fixed moment, replay them with j.board(), and ask about that moment, so the clock plays
 * no part. Thresholds are probed exactly on the boundary and one second beside it. The caller
 * carries the watches' memory: the notified set one check returns is passed into the next, and
 * j.board() is asked again after events are added.
 */
#include "board/triage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/age_signal.h"
#include "board/board.h"
#include "board/flow_journal.h"
#include "board/stuck_watch.h"

namespace ovra {
namespace {

using testing::FlowJournal;
using testing::kDay;

constexpr double kNow = 1767225600;  // 2026-01-01 00:00 UTC
const TimeZone kUTC = TimeZone::utc();

// Reduced to identifiers in list order, so a comparison checks both membership and sorting and a
// failure prints little.
std::vector<UUID> ids(const std::vector<Item>& items) {
  std::vector<UUID> out;
  for (const Item& item : items) out.push_back(item.id);
  return out;
}

std::vector<UUID> ids(const std::vector<Triage::Case>& cases) {
  std::vector<UUID> out;
  for (const Triage::Case& c : cases) out.push_back(c.item.id);
  return out;
}

// With the standard rhythm, attention begins at exactly 3 days and late at exactly 7; queued and
// done tasks have no band.
TEST(AgeSignalTest, BandsAtTheThresholds) {
  FlowJournal j;
  const UUID attention = j.active(kNow - 9 * kDay, kNow - 3 * kDay);
  // One second short of 3 days, so still usual; the task above, at exactly 3 days, is already
  // attention.
  const UUID usual = j.active(kNow - 9 * kDay, kNow - 3 * kDay + 1);
  const UUID late = j.active(kNow - 9 * kDay, kNow - 7 * kDay);
  // Started a day after the moment asked about: the negative age must give usual, not unknown.
  const UUID future = j.active(kNow - 9 * kDay, kNow + kDay);
  // Started 10 days ago and moved to waiting 9 days ago; both spans are past 7 days, so the band
  // is late whichever is measured.
  const UUID waiting = j.active(kNow - 20 * kDay, kNow - 10 * kDay);
  j.move(kNow - 9 * kDay, waiting, Stage::waiting);
  const UUID queued = j.add(kNow - 30 * kDay);
  const UUID done = j.done(kNow - 30 * kDay, kNow - 29 * kDay, kNow - 28 * kDay);
  const Board board = j.board();
  const Rhythm r = Rhythm::standard();
  auto band = [&](const UUID& id) { return AgeSignal::band(board.items().at(id), kNow, r); };
  EXPECT_EQ(band(attention), AgeBand::attention);
  EXPECT_EQ(band(usual), AgeBand::usual);
  EXPECT_EQ(band(late), AgeBand::late);
  EXPECT_EQ(band(future), AgeBand::usual);
  EXPECT_EQ(band(waiting), AgeBand::late);
  EXPECT_EQ(band(queued), AgeBand::unknown);
  EXPECT_EQ(band(done), AgeBand::unknown);
  // A waiting task is never stuck, however old.
  EXPECT_FALSE(AgeSignal::isStuck(board.items().at(waiting), kNow, r));
  EXPECT_TRUE(AgeSignal::isStuck(board.items().at(late), kNow, r));
  // The waiting task shares the late band but is missing here: stuck needs the active stage as
  // well as the age.
  EXPECT_EQ(ids(board.stuck(kNow, r)), std::vector<UUID>{late});
}

// Groups come as stuck, check due, stale, each with its own sort key. Tasks are added out of their
// expected order, so creation order alone cannot pass.
TEST(TriageTest, CasesInOrderWithKeepsAndBoundaries) {
  FlowJournal j;
  // Stuck: active ≥ 7 days; listed by start.
  const UUID stuckLater = j.active(kNow - 20 * kDay, kNow - 8 * kDay);
  // Nine days in active against eight for the task above, so it is listed first although it was
  // added second.
  const UUID stuckEarlier = j.active(kNow - 20 * kDay, kNow - 9 * kDay);
  const UUID keptStuck = j.active(kNow - 20 * kDay, kNow - 10 * kDay);
  // A keep that runs past the moment asked about hides the case, even though this task is stuck
  // for 10 days.
  j.keep(kNow - kDay, keptStuck, kNow + kDay);
  const UUID keepEnded = j.active(kNow - 20 * kDay, kNow - 11 * kDay);
  // The end of a keep is exclusive: one ending exactly now no longer hides the task, which then
  // leads the list with 11 days.
  j.keep(kNow - kDay, keepEnded, kNow);
  // An active task with a past check moment is no checkDue case.
  const UUID activeChecked = j.active(kNow - 20 * kDay, kNow - kDay);
  j.wait(kNow - kDay, activeChecked, kNow - kDay);
  // Check due: waiting tasks whose check moment has come, by check moment.
  const UUID dueNow = j.active(kNow - 20 * kDay, kNow - 19 * kDay);
  j.move(kNow - 18 * kDay, dueNow, Stage::waiting);
  // A check moment equal to now already counts as due.
  j.wait(kNow - 18 * kDay, dueNow, kNow);
  const UUID dueEarlier = j.active(kNow - 20 * kDay, kNow - 2 * kDay);
  j.move(kNow - 2 * kDay, dueEarlier, Stage::waiting);
  // Due a day before dueNow, so it sorts first although it entered waiting 16 days later; the
  // check moment decides, not time spent in the stage.
  j.wait(kNow - 2 * kDay, dueEarlier, kNow - kDay);
  const UUID notYet = j.active(kNow - 20 * kDay, kNow - 2 * kDay);
  j.move(kNow - 2 * kDay, notYet, Stage::waiting);
  // Due one second from now, so it must stay off the list.
  j.wait(kNow - 2 * kDay, notYet, kNow + 1);
  // Stale: queued ≥ 30 days; the longest-waiting first.
  const UUID staleExact = j.add(kNow - 30 * kDay);
  // Queued for 30 days less one second, which is not yet stale; staleExact at exactly 30 days is.
  const UUID freshBySecond = j.add(kNow - 30 * kDay + 1);
  const UUID staleOlder = j.add(kNow - 40 * kDay);
  const Board board = j.board();

  const Triage triage(board, kNow, Rhythm::standard(), kUTC);
  // Seven of the eleven tasks are cases. Left out are keptStuck, activeChecked, notYet and
  // freshBySecond, each for one reason set up above.
  EXPECT_EQ(ids(triage.cases()), (std::vector<UUID>{keepEnded, stuckEarlier, stuckLater, dueEarlier, dueNow,
                                                    staleOlder, staleExact}));
  EXPECT_EQ(ids(triage.cases(Triage::Reason::checkDue)), (std::vector<UUID>{dueEarlier, dueNow}));
  EXPECT_EQ(triage.cases().front().reason, Triage::Reason::stuck);
  EXPECT_EQ(triage.cases().back().reason, Triage::Reason::stale);
  EXPECT_EQ(triage.rhythm(), Rhythm::standard());
  (void)freshBySecond;
  (void)notYet;
}

// Stepping past the last case returns to the first, so a caller can cycle through the list without
// end.
TEST(TriageTest, NextWrapsAround) {
  FlowJournal j;
  const UUID a = j.add(kNow - 50 * kDay);
  const UUID b = j.add(kNow - 40 * kDay);
  const UUID c = j.add(kNow - 35 * kDay);
  const Triage triage(j.board(), kNow, Rhythm::standard(), kUTC);
  ASSERT_EQ(ids(triage.cases()), (std::vector<UUID>{a, b, c}));
  EXPECT_EQ(triage.next(a)->item.id, b);
  EXPECT_EQ(triage.next(c)->item.id, a);
  // An identifier that is not among the cases starts from the front, just as no identifier does.
  EXPECT_EQ(triage.next(board_test::uid(99))->item.id, a);
  EXPECT_EQ(triage.next(std::nullopt)->item.id, a);
  // With no cases there is nothing to wrap to, so the result is empty even when an identifier is
  // given.
  EXPECT_FALSE(Triage(Board(), kNow, Rhythm::standard(), kUTC).next(a).has_value());
}

TEST(TriageTest, ReasonsTextsAndKeepLengths) {
  // Turning a reason into text and back must give the same reason; the lookup below is
  // case-sensitive, so "Stuck" is unknown.
  for (Triage::Reason r : Triage::allReasons) EXPECT_EQ(Triage::reason(Triage::rawValue(r)), r);
  EXPECT_EQ(Triage::rawValue(Triage::Reason::checkDue), "checkDue");
  EXPECT_FALSE(Triage::reason("Stuck").has_value());
  EXPECT_FALSE(Triage::reason("").has_value());
  Rhythm r;
  // Two different lengths, so the expectations show which setting each reason reads: stuck and
  // checkDue share the 2 days, stale takes the 5.
  r.keepStuckDays = 2;
  r.keepStaleDays = 5;
  EXPECT_EQ(Triage::keep(Triage::Reason::stuck, r), 2 * kDay);
  EXPECT_EQ(Triage::keep(Triage::Reason::checkDue, r), 2 * kDay);
  EXPECT_EQ(Triage::keep(Triage::Reason::stale, r), 5 * kDay);
}

TEST(StuckWatchTest, ReportsOnceAndForgetsTasksThatLeaveProgress) {
  FlowJournal j;
  const UUID stuck = j.active(kNow - 20 * kDay, kNow - 8 * kDay);
  j.keep(kNow - kDay, stuck, kNow + kDay);  // keeps do not matter here
  const UUID finished = j.done(kNow - 20 * kDay, kNow - 19 * kDay, kNow - kDay);
  const UUID waiting = j.active(kNow - 20 * kDay, kNow - 19 * kDay);
  j.move(kNow - 18 * kDay, waiting, Stage::waiting);
  const Rhythm r = Rhythm::standard();

  // Both tasks are passed in as already notified. The finished one is dropped, while the waiting
  // one is retained because it is still in progress.
  const auto first = StuckWatch::check(j.board(), kNow, {finished, waiting}, r);
  EXPECT_EQ(ids(first.newlyStuck), std::vector<UUID>{stuck});
  EXPECT_EQ(first.notified, (std::set<UUID>{stuck, waiting}));

  // Feeding the returned set back in is what silences the second report; the set itself must come
  // out unchanged.
  const auto again = StuckWatch::check(j.board(), kNow, first.notified, r);
  EXPECT_TRUE(again.newlyStuck.empty());
  EXPECT_EQ(again.notified, first.notified);

  // Leaving progress removes the task from the set, so nothing about it is remembered afterwards.
  j.move(kNow, stuck, Stage::done);
  const auto after = StuckWatch::check(j.board(), kNow, again.notified, r);
  EXPECT_EQ(after.notified, std::set<UUID>{waiting});
}

// A reminder is remembered by task and check moment together, so changing the moment makes the
// same task reportable again.
TEST(WaitingWatchTest, KeysAndReminders) {
  FlowJournal j;
  const UUID task = j.active(kNow - 5 * kDay, kNow - 5 * kDay);
  j.move(kNow - 4 * kDay, task, Stage::waiting);
  j.wait(kNow - 4 * kDay, task, kNow);
  const Board board = j.board();
  const std::string key = WaitingWatch::key(board.items().at(task), kUTC);
  // The key is the task's identifier, a bar, and the check moment in whole seconds since 1970;
  // here that is kNow.
  EXPECT_EQ(key, task.uuidString() + "|1767225600");

  const UUID other = board_test::uid(77);
  const std::string strayKey = other.uuidString() + "|5";
  // None of the three old keys survives: one names a task not on this board, one has no valid
  // identifier, one has no bar.
  const auto first = WaitingWatch::check(board, kNow, {strayKey, "not-a-uuid|1", "garbage"}, kUTC);
  EXPECT_EQ(ids(first.newlyDue), std::vector<UUID>{task});  // due exactly now
  EXPECT_EQ(first.notified, std::set<std::string>{key});

  EXPECT_TRUE(WaitingWatch::check(board, kNow, first.notified, kUTC).newlyDue.empty());

  // Postponing the check gives a new key; the old one stays while the task is
  // live and not done, also back in active.
  j.wait(kNow, task, kNow + 0.75 * kDay);
  // Three quarters of a day is 64800 seconds, so the new key ends in 1767225600 + 64800 =
  // 1767290400. Asked a full day after kNow, that moment is 6 hours past.
  const auto postponed = WaitingWatch::check(j.board(), kNow + kDay, first.notified, kUTC);
  EXPECT_EQ(ids(postponed.newlyDue), std::vector<UUID>{task});
  EXPECT_EQ(postponed.notified, (std::set<std::string>{key, task.uuidString() + "|1767290400"}));
  j.move(kNow + kDay, task, Stage::active);
  EXPECT_EQ(WaitingWatch::check(j.board(), kNow + kDay, postponed.notified, kUTC).notified,
            postponed.notified);
  // Done ends the memory: both keys, the original and the postponed one, are dropped.
  j.move(kNow + kDay, task, Stage::done);
  EXPECT_TRUE(WaitingWatch::check(j.board(), kNow + kDay, postponed.notified, kUTC).notified.empty());
}

TEST(WaitingWatchTest, KeyWithoutCheckMomentAndBeforeNineteenSeventy) {
  FlowJournal j;
  const UUID task = j.add(kNow);
  // 1.5 seconds before 1970: the fraction is cut toward zero.
  j.events.emplace_back(kNow, Change::Patched{task, {{"checkAt", JSONValue("1969-12-31T23:59:58.500Z")}}});
  const UUID day = j.add(kNow);
  j.events.emplace_back(kNow, Change::Patched{day, {{"checkAt", JSONValue("2026-01-02")}}});
  const UUID none = j.add(kNow);
  const Board board = j.board();
  // The moment is -1.5 seconds; cutting toward zero gives -1, where rounding down would give -2.
  EXPECT_EQ(WaitingWatch::key(board.items().at(task), kUTC), task.uuidString() + "|-1");
  // A day text is read in the zone given: midnight in Berlin is 23:00 UTC.
  EXPECT_EQ(WaitingWatch::key(board.items().at(day), *TimeZone::named("Europe/Berlin")),
            day.uuidString() + "|1767308400");
  // Without a check moment the number is 0, so the key still has its usual shape.
  EXPECT_EQ(WaitingWatch::key(board.items().at(none), kUTC), none.uuidString() + "|0");
}

}  // namespace
}  // namespace ovra
