// PomodoroLog: a read-only view of the pomodoro timer's history file
// "history.json": per task, how many work phases were completed or
// interrupted and how much focus time they took, and the work sessions in
// start order.
//
// The file is one JSON array of phase objects: "phase" (string),
// "elapsedSeconds" (number) and "completed" (bool) are required; "taskID" (a
// UUID text), "id" (string), "startedAt" and "endedAt" (internet date-times
// to whole seconds, "Z" or a numeric offset) are optional, null counting as
// absent; other keys are ignored. Only phases "work" count. Any fault in any
// record (a missing or mistyped key, a bad UUID, an unreadable moment) makes
// the whole file unreadable, which reads as the empty log: nothing here
// throws, and the reason is not reported. This reader never writes the file.
#ifndef OVRA_BOARD_POMODORO_LOG_H_
#define OVRA_BOARD_POMODORO_LOG_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"
#include "platform/env.h"
#include "platform/uuid.h"

namespace ovra {

struct PomodoroLog {
  struct Tally {
    std::int64_t pomodoros = 0;    // completed work phases
    double focusSeconds = 0;       // sum of the work phases' elapsed seconds
    std::int64_t interrupted = 0;  // work phases that did not complete
    friend bool operator==(const Tally&, const Tally&) = default;
  };

  struct Session {
    std::string id;
    Date start = 0;
    Date end = 0;
    std::optional<UUID> taskID;
    bool completed = false;
    friend bool operator==(const Session&, const Session&) = default;
  };

  std::map<UUID, Tally> tallies;
  std::vector<Session> sessions;  // sorted by start; equal starts in file order

  static constexpr std::string_view fileName = "history.json";

  // The log read from "history.json" in `folder`; the empty log when the file
  // is missing, unreadable or does not decode.
  static PomodoroLog load(const std::string& folder, Env& env = Env::posix());

  // The log of the file's bytes; the empty log when they do not decode.
  // A work phase with a start yields a session ending at "endedAt", else at
  // the start plus the elapsed seconds, never before its start; its id is
  // "id", else the start in seconds since 1970 as the shortest decimal text
  // with at least one fractional digit ("100.0"). A work phase with a task
  // counts in that task's tally, with or without a start.
  static PomodoroLog parse(std::string_view bytes);

  // The sessions that overlap `interval` strictly (end after its start and
  // start before its end), in stored order.
  std::vector<Session> sessionsIn(const DateInterval& interval) const;

  // The task's tally, or absent when the log has no work phase for it.
  std::optional<Tally> tally(const UUID& task) const;

  friend bool operator==(const PomodoroLog&, const PomodoroLog&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_POMODORO_LOG_H_
