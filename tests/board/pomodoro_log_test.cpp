/*
 * Checks how JSON pomodoro history becomes per-task tallies and a list of sessions ordered by
 * start. A work phase adds to a tally when it names a task and becomes a session when it has a
 * start, so one record can feed both, either or neither. Parsing is all or nothing: a record of
 * the wrong shape yields the same empty log as a missing or unopenable file. The interval test
 * fills the session list by hand, so it depends on the overlap rule alone and not on parsing.
 */
#include "board/pomodoro_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_fault_env.h"

namespace ovra {
namespace {

const UUID kTask = *UUID::parse("11111111-2222-3333-4444-555555555555");
// Written in upper case here and in lower case in the history below, so the tally is found only if
// both spellings parse to the same UUID.
const UUID kOther = *UUID::parse("AAAAAAAA-2222-3333-4444-555555555555");

// 2026-01-05T09:00:00Z
constexpr double kNine = 1767603600;

TEST(PomodoroLogTest, TalliesCountWorkPhasesOfEachTask) {
  const PomodoroLog log = PomodoroLog::parse(R"([
    {"phase": "work", "elapsedSeconds": 1500, "completed": true,
     "taskID": "11111111-2222-3333-4444-555555555555"},
    {"phase": "shortBreak", "elapsedSeconds": 300, "completed": true,
     "taskID": "11111111-2222-3333-4444-555555555555"},
    {"phase": "work", "elapsedSeconds": 1500, "completed": true,
     "taskID": "11111111-2222-3333-4444-555555555555", "extra": [1, 2]},
    {"phase": "work", "elapsedSeconds": 620.5, "completed": false,
     "taskID": "11111111-2222-3333-4444-555555555555"},
    {"phase": "work", "elapsedSeconds": 100, "completed": true, "taskID": null}
  ])");
  // Two completed phases and one unfinished one. The unfinished phase still adds its time: 1500 +
  // 1500 + 620.5 = 3620.5. The short break adds nothing although it names the same task.
  EXPECT_EQ(log.tally(kTask), (PomodoroLog::Tally{2, 3620.5, 1}));
  EXPECT_FALSE(log.tally(kOther).has_value());
  // The last work phase has a null task, which must not open a tally of its own.
  EXPECT_EQ(log.tallies.size(), 1u);
  // Phases without a start yield no session.
  EXPECT_TRUE(log.sessions.empty());
}

// The records are out of order and each lacks or bends something different: an id, an end, a task
// or the direction of time. The long break has a start too, but only work phases become sessions,
// so five records give four.
TEST(PomodoroLogTest, SessionsOfWorkPhasesWithAStart) {
  const PomodoroLog log = PomodoroLog::parse(R"([
    {"phase": "work", "elapsedSeconds": 1500, "completed": true, "id": "late",
     "startedAt": "2026-01-05T10:00:00Z", "endedAt": "2026-01-05T10:20:00+00:00"},
    {"phase": "work", "elapsedSeconds": 1500, "completed": false,
     "startedAt": "2026-01-05T09:00:00Z"},
    {"phase": "work", "elapsedSeconds": 60, "completed": true, "id": "backwards",
     "startedAt": "2026-01-05T11:00:00Z", "endedAt": "2026-01-05T10:00:00Z"},
    {"phase": "work", "elapsedSeconds": 60, "completed": true,
     "startedAt": "1970-01-01T00:01:40Z", "taskID": "aaaaaaaa-2222-3333-4444-555555555555"},
    {"phase": "longBreak", "elapsedSeconds": 900, "completed": true, "id": "skipped",
     "startedAt": "2026-01-05T08:00:00Z"}
  ])");
  ASSERT_EQ(log.sessions.size(), 4u);
  // Sorted by start, whatever the file order.
  EXPECT_EQ(log.sessions[0], (PomodoroLog::Session{"100.0", 100, 160, kOther, true}));
  // Without an id the start in seconds, written with one decimal, serves as the id. Without an end
  // the session lasts its elapsed time, 09:00 plus 1500 seconds. An unfinished phase is still a
  // session.
  EXPECT_EQ(log.sessions[1],
            (PomodoroLog::Session{"1767603600.0", kNine, kNine + 1500, std::nullopt, false}));
  // A stated end wins over the elapsed time: 10:20 is kNine + 4800, while the start plus 1500
  // seconds would be kNine + 5100. The offset +00:00 reads the same as Z.
  EXPECT_EQ(log.sessions[2], (PomodoroLog::Session{"late", kNine + 3600, kNine + 4800, std::nullopt, true}));
  // An end before the start is the start.
  EXPECT_EQ(log.sessions[3].start, kNine + 7200);
  // The elapsed 60 seconds are not used as a fallback here, so the session has zero length instead
  // of a negative one.
  EXPECT_EQ(log.sessions[3].end, kNine + 7200);
  EXPECT_EQ(log.tally(kOther), (PomodoroLog::Tally{1, 60, 0}));
}

// The ids b and a share a start and stand in reverse alphabetical order, so an unstable sort, or
// one that breaks ties by id, could swap them. The earlier c shows that sorting does take place.
TEST(PomodoroLogTest, EqualStartsKeepFileOrder) {
  const PomodoroLog log = PomodoroLog::parse(R"([
    {"phase": "work", "elapsedSeconds": 1, "completed": true, "id": "b", "startedAt": "2026-01-05T09:00:00Z"},
    {"phase": "work", "elapsedSeconds": 1, "completed": true, "id": "a", "startedAt": "2026-01-05T09:00:00Z"},
    {"phase": "work", "elapsedSeconds": 1, "completed": true, "id": "c", "startedAt": "2026-01-05T08:00:00Z"}
  ])");
  ASSERT_EQ(log.sessions.size(), 3u);
  EXPECT_EQ(log.sessions[0].id, "c");
  EXPECT_EQ(log.sessions[1].id, "b");
  EXPECT_EQ(log.sessions[2].id, "a");
}

TEST(PomodoroLogTest, AnyBadRecordGivesTheEmptyLog) {
  // Optional keys may be absent, but one that is present must have the right type and form. This
  // holds even where the value would go unused, as with an end that has no start. Times need a
  // zone and whole seconds.
  const char* const bad[] = {
      "",
      "{}",
      "[1]",
      R"([{"phase": "work", "elapsedSeconds": 1}])",
      R"([{"phase": "work", "elapsedSeconds": "1", "completed": true}])",
      R"([{"phase": 3, "elapsedSeconds": 1, "completed": true}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": 1}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true, "taskID": "not-a-uuid"}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true, "startedAt": "2026-01-05 09:00"}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true, "startedAt": "2026-01-05T09:00:00"}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true, "startedAt": "2026-01-05T09:00:00.5Z"}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true, "endedAt": 5}])",
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true, "id": 5}])",
      // One good record does not save a file with one bad one.
      R"([{"phase": "work", "elapsedSeconds": 1, "completed": true,
           "taskID": "11111111-2222-3333-4444-555555555555"},
          {"phase": "work", "elapsedSeconds": 1, "completed": true, "taskID": "x"}])",
  };
  for (const char* text : bad) EXPECT_EQ(PomodoroLog::parse(text), PomodoroLog{}) << text;
  // A valid history without records equals the result of a failed parse, so a caller cannot tell
  // the two apart from the log.
  EXPECT_EQ(PomodoroLog::parse("[]"), PomodoroLog{});
}

TEST(PomodoroLogTest, SessionsInAnIntervalOverlapStrictly) {
  PomodoroLog log;
  log.sessions = {{"a", kNine, kNine + 1500, std::nullopt, true},
                  {"b", kNine + 1800, kNine + 3300, std::nullopt, true},
                  {"c", kNine + 3600, kNine + 3600, std::nullopt, false}};
  // Joins the ids in the order returned, so one string checks both which sessions match and their
  // order.
  auto ids = [&](DateInterval interval) {
    std::string out;
    for (const auto& s : log.sessionsIn(interval)) out += s.id;
    return out;
  };
  // An interval is a start and a length in seconds, so this one ends at kNine + 3600. That is the
  // moment at which c starts, and c is left out as well.
  EXPECT_EQ(ids({kNine + 1500, 2100}), "b");   // 09:25 to 10:00: a ends at 09:25
  EXPECT_EQ(ids({kNine - 60, 60}), "");        // ends when a starts
  EXPECT_EQ(ids({kNine + 1000, 1000}), "ab");
  // A session of zero length counts when its moment lies strictly inside the interval, here
  // between 3599 and 3601.
  EXPECT_EQ(ids({kNine + 3599, 2}), "c");
  EXPECT_EQ(ids({kNine, 7200}), "abc");
}

TEST(PomodoroLogTest, LoadReadsTheFolderAndNeverFails) {
  testing::TempFolder folder;
  EXPECT_EQ(PomodoroLog::load(folder.path()), PomodoroLog{});
  testing::writeBytes(folder.file("history.json"),
                      R"([{"phase": "work", "elapsedSeconds": 25, "completed": true,
                           "taskID": "11111111-2222-3333-4444-555555555555"}])");
  EXPECT_EQ(PomodoroLog::load(folder.path()).tally(kTask), (PomodoroLog::Tally{1, 25, 0}));
  testing::FaultyEnv env;
  // The good file from the previous step is still in place, so an empty result can come only from
  // the failed open.
  env.inject(testing::Op::open, testing::Fault::fail(EACCES));
  EXPECT_EQ(PomodoroLog::load(folder.path(), env), PomodoroLog{});
}

}  // namespace
}  // namespace ovra
