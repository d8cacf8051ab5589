#include "board/flow_metrics.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "board/board.h"
#include "board/flow_journal.h"

namespace ovra {
namespace {

using testing::FlowJournal;
using testing::kDay;
using testing::kHour;
using Daily = FlowMetrics::DailyCount;

// Europe/Berlin moves its clocks forward on 2026-03-29 at 02:00, so that
// day has 23 hours. Moments in seconds since 1970:
constexpr double kBerlin27 = 1774566000;  // 2026-03-27 00:00 CET
constexpr double kEpoch = 1774602000;     // 2026-03-27 10:00 CET
constexpr double kBerlin28 = 1774652400;  // 2026-03-28 00:00 CET
constexpr double kBerlin29 = 1774738800;  // 2026-03-29 00:00 CET
constexpr double kBerlin30 = 1774821600;  // 2026-03-30 00:00 CEST
constexpr double kNow = 1774864800;       // 2026-03-30 12:00 CEST

FlowJournal daylightSavingJournal(double epoch) {
  FlowJournal j;
  j.note(epoch);
  j.done(epoch, epoch + kHour, 1774695600);  // 28th 12:00 CET
  j.done(epoch, epoch + kHour, 1774740600);  // 29th 00:30 CET
  j.done(epoch, epoch + kHour, 1774819800);  // 29th 23:30 CEST
  j.done(epoch, epoch + kHour, 1774823400);  // 30th 00:30 CEST: a fixed 24 h after the 29th's start it were the 29th
  return j;
}

TEST(FlowMetricsTest, DaysComeFromTheCalendarAcrossADaylightSavingChange) {
  const FlowMetrics m(daylightSavingJournal(kEpoch).board(), kNow, testing::berlinCalendar());
  EXPECT_EQ(m.dailyThroughput(), (std::vector<Daily>{{kBerlin27, 0}, {kBerlin28, 1}, {kBerlin29, 2}, {kBerlin30, 1}}));
  // The epoch's day began at 10:00 and today is still running: two whole days.
  EXPECT_EQ(m.dailySamples(), (std::vector<int>{1, 2}));
  EXPECT_EQ(m.epochStart(), kEpoch);
  EXPECT_EQ(m.completed().size(), 4u);
  EXPECT_EQ(m.finished().size(), 4u);

  // An epoch that began exactly at midnight makes its first day whole.
  const FlowMetrics midnight(daylightSavingJournal(kBerlin27).board(), kNow, testing::berlinCalendar());
  EXPECT_EQ(midnight.dailySamples(), (std::vector<int>{0, 1, 2}));

  // The same board in UTC counts other days.
  const FlowMetrics utc(daylightSavingJournal(kEpoch).board(), kNow, testing::utcCalendar());
  EXPECT_EQ(utc.dailySamples(), (std::vector<int>{2, 2}));
  EXPECT_EQ(utc.dailyThroughput().back(), (Daily{1774828800, 0}));  // 2026-03-30 00:00 UTC
}

TEST(FlowMetricsTest, DaysThatBeginAfterMidnightStayWholeDays) {
  // São Paulo skipped 2018-11-04 00:00 (clocks went to 01:00): that day
  // begins at 01:00, the next ones at midnight again. A task finished on the
  // 5th at 00:30 belongs to the 5th.
  const Calendar calendar(*TimeZone::named("America/Sao_Paulo"));
  FlowJournal j;
  j.note(1541170800);                                    // 2018-11-02 12:00
  j.done(1541170800, 1541170800 + kHour, 1541385000);  // finished 2018-11-05 00:30
  const FlowMetrics m(j.board(), 1541512800, calendar);  // 2018-11-06 12:00
  EXPECT_EQ(m.dailyThroughput(), (std::vector<Daily>{{1541127600, 0},
                                                     {1541214000, 0},
                                                     {1541300400, 0},  // 2018-11-04 01:00
                                                     {1541383200, 1},
                                                     {1541469600, 0}}));
  EXPECT_EQ(m.dailySamples(), (std::vector<int>{0, 0, 1}));
}

TEST(FlowMetricsTest, AnotherMomentOfTheSameBoardEqualsAFreshComputation) {
  const Board board = daylightSavingJournal(kEpoch).board();
  const FlowMetrics first(board, kBerlin30 - 1800, testing::berlinCalendar());
  for (double later : {kBerlin30 - 1800.0, kBerlin30 + 0.0, kNow, kNow + 40 * kDay}) {
    const FlowMetrics shared = first.at(later, testing::berlinCalendar());
    const FlowMetrics fresh(board, later, testing::berlinCalendar());
    EXPECT_EQ(shared.now(), later);
    EXPECT_EQ(shared.finished(), fresh.finished());
    EXPECT_EQ(shared.completed(), fresh.completed());
    EXPECT_EQ(shared.cycleTimes(), fresh.cycleTimes());
    EXPECT_EQ(shared.dailyThroughput(), fresh.dailyThroughput());
    EXPECT_EQ(shared.dailySamples(), fresh.dailySamples());
    EXPECT_EQ(shared.arrivals(), fresh.arrivals());
    EXPECT_EQ(shared.departures(), fresh.departures());
  }
  // Half an hour before the 30th began, the 29th is today: one whole day.
  EXPECT_EQ(first.dailySamples(), (std::vector<int>{1}));
  EXPECT_EQ(first.at(kNow + 40 * kDay, testing::berlinCalendar()).dailySamples().size(), 42u);
}

TEST(FlowMetricsTest, EmptyBoard) {
  const Board board;
  const FlowMetrics m(board, kNow, testing::utcCalendar());
  EXPECT_FALSE(m.epochStart().has_value());
  EXPECT_TRUE(m.finished().empty());
  EXPECT_TRUE(m.completed().empty());
  EXPECT_FALSE(m.cycleTimes().has_value());
  EXPECT_EQ(m.dailyThroughput(), (std::vector<Daily>{{1774828800, 0}}));
  EXPECT_TRUE(m.dailySamples().empty());
  EXPECT_EQ(m.arrivals(), 0);
  EXPECT_EQ(m.departures(), 0);
  EXPECT_TRUE(m.isStable());
  EXPECT_TRUE(m.hasLittleData());
  EXPECT_FALSE(m.canJudgeAge());
}

TEST(FlowMetricsTest, LongEpochKeepsNinetyDays) {
  const double now = 1774864800;
  const double today = 1774828800;
  FlowJournal j;
  j.note(now - 200 * kDay);
  const UUID old = j.done(now - 150 * kDay, now - 120 * kDay, now - 100 * kDay);
  j.done(now - 10 * kDay, now - 10 * kDay, now - 2 * kDay);
  const FlowMetrics m(j.board(), now, testing::utcCalendar());
  ASSERT_EQ(m.dailyThroughput().size(), 90u);
  EXPECT_EQ(m.dailyThroughput().front().day, today - 89 * kDay);
  EXPECT_EQ(m.dailySamples().size(), 89u);
  EXPECT_EQ(m.dailySamples()[87], 1);  // two days ago
  ASSERT_EQ(m.completed().size(), 2u);
  EXPECT_EQ(m.completed().front().id, old);  // sorted by finish
  int total = 0;
  for (const Daily& d : m.dailyThroughput()) total += static_cast<int>(d.count);
  EXPECT_EQ(total, 1);
}

TEST(FlowMetricsTest, EpochAndStabilityWindow) {
  const double now = 1774864800;
  FlowJournal j;
  j.note(now - 60 * kDay);
  const UUID before = j.active(now - 50 * kDay, now - 40 * kDay);
  j.done(now - 50 * kDay, now - 45 * kDay, now - 30 * kDay);  // before the stability window
  j.limits(now - 20 * kDay, 3);                                // a new epoch
  j.move(now - 5 * kDay, before, Stage::done);                 // started before it
  j.done(now - 10 * kDay, now - 10 * kDay, now - 9 * kDay);
  j.active(now - 3 * kDay, now - 3 * kDay);
  const FlowMetrics m(j.board(), now, testing::utcCalendar());
  EXPECT_EQ(m.epochStart(), now - 20 * kDay);
  EXPECT_EQ(m.completed().size(), 2u);
  ASSERT_EQ(m.finished().size(), 1u);
  EXPECT_NE(m.finished()[0].id, before);
  EXPECT_EQ(m.cycleTimes(), (Percentiles<double>{kDay, kDay, kDay}));
  // The stability window starts at the epoch (20 days ago), not 28 days back.
  EXPECT_EQ(m.arrivals(), 2);  // the done one started 10 days ago and the active one
  EXPECT_EQ(m.departures(), 2);
}

TEST(FlowMetricsTest, StabilityTolerance) {
  struct Case {
    std::int64_t arrivals, departures;
    bool stable;
  };
  for (const Case& c : {Case{12, 10, true}, Case{13, 10, false}, Case{27, 20, false}, Case{24, 20, true},
                        Case{11, 9, true}, Case{12, 9, false}, Case{0, 0, true}}) {
    EXPECT_EQ(FlowMetrics::isStable(c.arrivals, c.departures), c.stable)
        << c.arrivals << " against " << c.departures;
  }
}

TEST(FlowMetricsTest, AgeBandsFromCycleTimes) {
  const double now = kNow;
  auto board = [&](int finishedCount) {
    FlowJournal j;
    j.note(now - 30 * kDay);
    // Cycle times of 1, 2, 3, ... days.
    for (int i = 1; i <= finishedCount; ++i) j.done(now - 29 * kDay, now - 28 * kDay, now - 28 * kDay + i * kDay);
    const UUID a = j.active(now - 10 * kDay, now - 3 * kDay);
    const UUID b = j.active(now - 10 * kDay, now - 3 * kDay - 1);
    const UUID c = j.active(now - 10 * kDay, now - 5 * kDay - 1);
    const UUID q = j.add(now - 10 * kDay);
    Board result = j.board();
    return std::tuple(result, a, b, c, q);
  };
  {
    const auto [b, exact, older, late, queued] = board(5);
    const FlowMetrics m(b, now, testing::utcCalendar());
    EXPECT_TRUE(m.canJudgeAge());
    EXPECT_TRUE(m.hasLittleData());
    EXPECT_EQ(m.cycleTimes(), (Percentiles<double>{3 * kDay, 5 * kDay, 5 * kDay}));
    EXPECT_EQ(m.ageBand(b.items().at(exact)), AgeBand::usual);      // age equals the median
    EXPECT_EQ(m.ageBand(b.items().at(older)), AgeBand::attention);  // one second older
    EXPECT_EQ(m.ageBand(b.items().at(late)), AgeBand::late);
    EXPECT_EQ(m.ageBand(b.items().at(queued)), AgeBand::unknown);
  }
  {
    const auto [b, exact, older, late, queued] = board(4);
    const FlowMetrics m(b, now, testing::utcCalendar());
    EXPECT_FALSE(m.canJudgeAge());
    EXPECT_EQ(m.ageBand(b.items().at(late)), AgeBand::unknown);
  }
  EXPECT_TRUE(FlowMetrics(std::get<0>(board(9)), now, testing::utcCalendar()).hasLittleData());
  EXPECT_FALSE(FlowMetrics(std::get<0>(board(10)), now, testing::utcCalendar()).hasLittleData());
}

TEST(FlowMetricsTest, RemovedTasksAndFutureFinishesDoNotCount) {
  const double now = 1774864800;
  FlowJournal j;
  j.note(now - 5 * kDay);
  const UUID gone = j.done(now - 5 * kDay, now - 4 * kDay, now - 3 * kDay);
  j.remove(now - 2 * kDay, gone);
  j.done(now - 5 * kDay, now - 4 * kDay, now + 2 * kDay);  // clock skew: finished "later"
  const FlowMetrics m(j.board(), now, testing::utcCalendar());
  EXPECT_EQ(m.completed().size(), 1u);
  int total = 0;
  for (const Daily& d : m.dailyThroughput()) total += static_cast<int>(d.count);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(m.dailyThroughput().size(), 6u);
}

}  // namespace
}  // namespace ovra
