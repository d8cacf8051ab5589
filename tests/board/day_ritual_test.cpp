#include "board/day_ritual.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "board/board.h"
#include "board/flow_journal.h"
#include "board/weekly_review.h"

namespace ovra {
namespace {

using testing::FlowJournal;
using testing::kDay;
using testing::kHour;
using Insight = WeeklyReview::Insight;

constexpr double kMonday = 1767571200;  // 2026-01-05 00:00 UTC
const Calendar kCalendar = testing::utcCalendar();

std::optional<DayRitual> due(double now, std::optional<double> morning, std::optional<double> evening,
                             const Board& board) {
  return DayRitual::due(now, morning, evening, board, Rhythm::standard(), kCalendar);
}

TEST(DayRitualTest, MorningIsDueFromTheMorningHourWithSomethingToDo) {
  FlowJournal j;
  j.add(kMonday - kDay);
  const Board board = j.board();
  EXPECT_EQ(due(kMonday + 5 * kHour, std::nullopt, std::nullopt, board), DayRitual::morning);
  EXPECT_EQ(due(kMonday + 5 * kHour - 60, std::nullopt, std::nullopt, board), std::nullopt);
  EXPECT_EQ(due(kMonday + 5 * kHour, std::nullopt, std::nullopt, Board()), std::nullopt);
  // Done today: nothing; done yesterday: due again.
  EXPECT_EQ(due(kMonday + 9 * kHour, kMonday + 6 * kHour, std::nullopt, board), std::nullopt);
  EXPECT_EQ(due(kMonday + 9 * kHour, kMonday - kHour, std::nullopt, board), DayRitual::morning);
  // Before the morning hour not even a missed evening is due.
  EXPECT_EQ(due(kMonday + 3 * kHour, std::nullopt, std::nullopt, board), std::nullopt);
}

TEST(DayRitualTest, EveningIsDueWithWorkInProgressOrFinishedToday) {
  FlowJournal j;
  j.active(kMonday - kDay, kMonday - kDay);
  const Board busy = j.board();
  EXPECT_EQ(due(kMonday + 17 * kHour, std::nullopt, std::nullopt, busy), DayRitual::evening);
  EXPECT_EQ(due(kMonday + 21 * kHour, kMonday + 6 * kHour, kMonday + 17.5 * kHour, busy), std::nullopt);
  EXPECT_EQ(due(kMonday + 21 * kHour, std::nullopt, kMonday - 2 * kHour, busy), DayRitual::evening);

  FlowJournal queueOnly;
  queueOnly.add(kMonday - kDay);
  queueOnly.done(kMonday - kDay, kMonday - kDay, kMonday - kHour);  // finished yesterday
  EXPECT_EQ(due(kMonday + 18 * kHour, std::nullopt, std::nullopt, queueOnly.board()), std::nullopt);
  queueOnly.done(kMonday - kDay, kMonday - kDay, kMonday + kHour);  // finished today
  EXPECT_EQ(due(kMonday + 18 * kHour, std::nullopt, std::nullopt, queueOnly.board()), DayRitual::evening);
}

TEST(DayRitualTest, TextFormsAndFreeSlots) {
  EXPECT_EQ(DayRitual(DayRitual::evening).rawValue(), "evening");
  EXPECT_EQ(DayRitual::fromRawValue("morning"), DayRitual::morning);
  EXPECT_FALSE(DayRitual::fromRawValue("Morning").has_value());

  FlowJournal j;
  for (int i = 0; i < 4; ++i) j.active(kMonday, kMonday);
  EXPECT_EQ(DayRitual::freeSlots(j.board()), 0);  // 4 active, limit 3
  FlowJournal one;
  one.active(kMonday, kMonday);
  EXPECT_EQ(DayRitual::freeSlots(one.board()), 2);
  one.limits(kMonday, INT64_MIN);  // limits are taken unchecked
  EXPECT_EQ(DayRitual::freeSlots(one.board()), 0);
  one.limits(kMonday, INT64_MAX);
  EXPECT_EQ(DayRitual::freeSlots(one.board()), INT64_MAX - 1);
}

// Thursday 2026-01-15 12:00 UTC: the week starts on Friday 2026-01-09 00:00,
// the week before on 2026-01-02 00:00.
constexpr double kNow = 1768478400;
constexpr double kStart = 1767916800;
constexpr double kEarlier = 1767312000;

TEST(WeeklyReviewTest, CountsTheWeekFromAReplay) {
  FlowJournal j;
  j.note(kEarlier - 30 * kDay);
  // Started once within the week, then waiting and active again.
  const UUID switching = j.add(kEarlier);
  j.move(kStart + kHour, switching, Stage::active);
  j.move(kStart + 2 * kHour, switching, Stage::waiting);
  j.move(kStart + 3 * kHour, switching, Stage::active);
  // Started before the week, sent back within it: released.
  const UUID released = j.active(kEarlier, kStart - kHour);
  j.move(kStart + kHour, released, Stage::queue);
  // Done sent back to the queue: not released.
  const UUID reopened = j.done(kEarlier, kEarlier, kEarlier + kHour);
  j.move(kStart + kHour, reopened, Stage::queue);
  // Finished within the week (a move to done starts nothing), and before it.
  const UUID first = j.done(kEarlier, kStart - kDay, kStart);
  const UUID second = j.done(kEarlier, kStart - kDay, kNow - kHour);
  j.done(kEarlier, kEarlier, kStart - 1);
  j.done(kEarlier - kDay, kEarlier - kDay, kEarlier - 1);  // too early for either week
  // Overrides: one before the week, two within, one of a removed task.
  const UUID over = j.add(kEarlier);
  j.move(kStart - kDay, over, Stage::active, "urgent");
  j.move(kStart + kDay, over, Stage::waiting, "blocked");
  const UUID gone = j.add(kEarlier);
  j.move(kStart + kDay, gone, Stage::active, "");
  j.remove(kStart + 2 * kDay, gone);
  // Stuck now: active since 8 days.
  const UUID stuck = j.active(kEarlier, kNow - 8 * kDay);
  // Stale queue: strictly more than 30 calendar days in the queue.
  const UUID stale = j.add(kNow - 31 * kDay);
  j.add(kNow - 30 * kDay);

  const WeeklyReview review(j.events, kNow, Rhythm::standard(), kCalendar);
  EXPECT_EQ(review.start, kStart);
  EXPECT_EQ(review.now, kNow);
  EXPECT_EQ(review.started, 2);  // also the removed task, started with its override
  EXPECT_EQ(review.released, 1);
  ASSERT_EQ(review.finished.size(), 2u);
  EXPECT_EQ(review.finished[0].id, second);
  EXPECT_EQ(review.finished[1].id, first);
  EXPECT_EQ(review.finishedBefore, 1);
  EXPECT_EQ(review.overrides,
            (std::vector<WeeklyReview::Override>{{1, "task", Stage::waiting, kStart + kDay, "blocked"},
                                                 {2, "", Stage::active, kStart + kDay, ""}}));
  ASSERT_EQ(review.stuck.size(), 1u);
  EXPECT_EQ(review.stuck[0].id, stuck);
  ASSERT_EQ(review.staleQueue.size(), 1u);
  EXPECT_EQ(review.staleQueue[0].id, stale);
  EXPECT_EQ(review.insight(), (Insight{Insight::Stuck{1}}));
  (void)released;
}

TEST(WeeklyReviewTest, InsightRules) {
  auto review = [](int finished, std::int64_t before, std::int64_t started, std::int64_t released, int stuck,
                   int overrides) {
    WeeklyReview r({}, kNow, Rhythm::standard(), kCalendar);
    r.finished.assign(static_cast<std::size_t>(finished), Item{});
    r.finishedBefore = before;
    r.started = started;
    r.released = released;
    r.stuck.assign(static_cast<std::size_t>(stuck), Item{});
    r.overrides.assign(static_cast<std::size_t>(overrides), WeeklyReview::Override{});
    return r.insight();
  };
  EXPECT_EQ(review(0, 0, 0, 0, 0, 0), (Insight{Insight::Quiet{}}));
  EXPECT_EQ(review(0, 5, 0, 0, 2, 4), (Insight{Insight::Quiet{}}));  // stuck tasks do not matter
  EXPECT_EQ(review(1, 0, 3, 2, 1, 0), (Insight{Insight::Switching{3, 1, 2}}));
  EXPECT_EQ(review(3, 0, 0, 2, 0, 0), (Insight{Insight::Steady{3}}));  // released below finished
  EXPECT_EQ(review(1, 0, 0, 1, 0, 0), (Insight{Insight::Steady{1}}));  // one release is no switching
  EXPECT_EQ(review(2, 0, 0, 0, 2, 5), (Insight{Insight::Stuck{2}}));
  EXPECT_EQ(review(2, 0, 0, 0, 0, 3), (Insight{Insight::OverLimit{3}}));
  EXPECT_EQ(review(5, 4, 0, 0, 0, 2), (Insight{Insight::Faster{5, 4}}));
  EXPECT_EQ(review(4, 5, 0, 0, 0, 0), (Insight{Insight::Slower{4, 5}}));
  EXPECT_EQ(review(5, 0, 0, 0, 0, 0), (Insight{Insight::Steady{5}}));
  EXPECT_EQ(review(5, 5, 0, 0, 0, 0), (Insight{Insight::Steady{5}}));
  EXPECT_EQ(review(0, 0, 1, 0, 0, 0), (Insight{Insight::Steady{0}}));
}

}  // namespace
}  // namespace ovra
