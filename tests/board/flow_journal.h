// Test support: a board journal written event by event, with task ids made
// from a counter (board_test::uid) so that tests read alike on every run.
#ifndef OVRA_TESTS_BOARD_FLOW_JOURNAL_H_
#define OVRA_TESTS_BOARD_FLOW_JOURNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_test_support.h"
#include "board/journal_event.h"
#include "model/change.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace ovra::testing {

// FlowJournal's writers append events to one vector, and board() replays them into a fresh Board,
// so a test spells out a history and then reads the state it leads to. Events keep the order of
// the calls and are not sorted by moment. Because done() writes a task's whole life at once, the
// next task's add may carry an earlier moment than the finish before it.
constexpr double kDay = 86400;
constexpr double kHour = 3600;

inline Calendar utcCalendar() { return Calendar(TimeZone::utc()); }
inline Calendar berlinCalendar() { return Calendar(*TimeZone::named("Europe/Berlin")); }

struct FlowJournal {
  std::vector<JournalEvent> events;
  // Eight bits wide, so ids repeat after 256 adds: the 255th gets 255, the next 0 and the 257th 1
  // again.
  std::uint8_t nextID = 1;

  UUID add(double at, const std::string& title = "task") {
    const UUID id = board_test::uid(nextID++);
    events.emplace_back(at, Change::Added{id, title, std::nullopt, std::nullopt});
    return id;
  }
  void move(double at, const UUID& id, Stage to, std::optional<std::string> reason = std::nullopt) {
    events.emplace_back(at, Change::Moved{id, to, std::move(reason)});
  }
  // A task added at `added`, started at `started` and finished at `finished`.
  UUID done(double added, double started, double finished) {
    const UUID id = add(added);
    move(started, id, Stage::active);
    move(finished, id, Stage::done);
    return id;
  }
  UUID active(double added, double started) {
    const UUID id = add(added);
    move(started, id, Stage::active);
    return id;
  }
  void wait(double at, const UUID& id, std::optional<double> checkAt) {
    events.emplace_back(at, Change::Waiting{id, "reply", checkAt});
  }
  void keep(double at, const UUID& id, double until) { events.emplace_back(at, Change::Kept{id, until}); }
  void remove(double at, const UUID& id) { events.emplace_back(at, Change::Removed{id}); }
  void limits(double at, std::int64_t active) {
    events.emplace_back(at, Change::LimitsChanged{Limits{active, std::nullopt}});
  }
  void note(double at) { events.emplace_back(at, Change::Noted{"note"}); }

  // Replays from the start on every call and leaves the journal as it was, so more events can be
  // added and the board built again.
  Board board() const {
    Board b;
    for (const JournalEvent& e : events) b.apply(e);
    return b;
  }
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_BOARD_FLOW_JOURNAL_H_
