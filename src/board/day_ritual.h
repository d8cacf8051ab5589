// DayRitual: the morning and the evening ritual of a board's day, and when
// one is due. Text forms "morning" and "evening". Hours and days come from
// the calendar passed in.
#ifndef OVRA_BOARD_DAY_RITUAL_H_
#define OVRA_BOARD_DAY_RITUAL_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "board/rhythm.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

class Board;

class DayRitual {
 public:
  enum Value : std::uint8_t { morning, evening };

  constexpr DayRitual(Value value) : value_(value) {}  // NOLINT: a case converts implicitly
  constexpr operator Value() const { return value_; }  // NOLINT: switch and compare as a case

  std::string_view rawValue() const;
  // The ritual whose text form is exactly `text`, else absent.
  static std::optional<DayRitual> fromRawValue(std::string_view text);

  // The ritual due at `now`, if any. Before the evening hour: the morning
  // ritual from the morning hour on, when it was not done today and the board
  // has a task queued or in progress (nothing before the morning hour, not
  // even a missed evening). From the evening hour on: the evening ritual
  // unless it was done today, when the board has a task in progress or one
  // finished today.
  static std::optional<DayRitual> due(Date now, std::optional<Date> lastMorning,
                                      std::optional<Date> lastEvening, const Board& board,
                                      const Rhythm& rhythm, const Calendar& calendar);

  // How many more tasks the active stage takes before its limit; never below 0.
  static std::int64_t freeSlots(const Board& board);

 private:
  Value value_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_DAY_RITUAL_H_
