// Item: one task card on a board, with the comments it collected.
//
// A plain value made and changed only by the board's reducer (Board::apply);
// readers never change it. Two items are equal when all twelve fields are
// equal. `values` never holds a JSON null: a null in a change removes the key.
//
// Moments are seconds since 1970 (Date). Readers that turn a "yyyy-MM-dd" day
// text into a moment take the time zone as an argument; nothing here reads the
// process's zone.
#ifndef OVRA_BOARD_ITEM_H_
#define OVRA_BOARD_ITEM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "model/change.h"
#include "model/stage.h"
#include "platform/date.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace ovra {

class RecordSchema;

// Hashes a UUID for the board's task maps. Identifiers are mostly random, so
// folding the two halves with one multiply spreads them well and costs far
// less than hashing byte by byte.
struct UUIDHash {
  std::size_t operator()(const UUID& id) const noexcept {
    std::uint64_t high = 0, low = 0;
    std::memcpy(&high, id.bytes().data(), 8);
    std::memcpy(&low, id.bytes().data() + 8, 8);
    std::uint64_t h = (high ^ (low * 0x9E3779B97F4A7C15ull));
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }
};
// Compares two UUIDs word by word (the same answer as UUID::operator==).
struct UUIDEqual {
  bool operator()(const UUID& a, const UUID& b) const noexcept {
    std::uint64_t wa[2], wb[2];
    std::memcpy(wa, a.bytes().data(), 16);
    std::memcpy(wb, b.bytes().data(), 16);
    return ((wa[0] ^ wb[0]) | (wa[1] ^ wb[1])) == 0;
  }
};

struct Item {
  // A task's values by property name (the same map a change carries).
  using Values = Change::Values;

  // One comment: the moment of the event that added it and its text.
  struct Comment {
    Date at = 0;
    std::string text;
    friend bool operator==(const Comment&, const Comment&) = default;
  };

  UUID id;
  // The task's record type within the board's type set; absent means the
  // board's default type (Board::typeID resolves it).
  std::optional<std::string> type;
  Values values;
  Stage stage = Stage::queue;
  Date createdAt = 0;
  // The moment of the last stage change; createdAt until the first move.
  Date enteredStageAt = 0;
  // When the task first left the queue; cleared by a move back to the queue.
  std::optional<Date> startedAt;
  // The moment of the last move to done; cleared by a move elsewhere.
  std::optional<Date> finishedAt;
  // Moves that carried an override reason.
  std::int64_t overLimitCount = 0;
  // Queue position key: smaller ranks come first.
  double rank = 0;
  std::vector<Comment> comments;
  // The task stays out of triage until then; every move clears it.
  std::optional<Date> keptUntil;

  // The string under "title", "notes" or "waitingFor"; empty when the key is
  // missing or holds another kind of value.
  std::string title() const;
  std::string notes() const;
  std::string waitingFor() const;

  // The moment under "checkAt" when it is a string that reads as an ISO 8601
  // date-time with a zone designator (with or without fractional seconds) or,
  // failing that, as a "yyyy-MM-dd" day starting at midnight in `zone`.
  std::optional<Date> checkAt(const TimeZone& zone) const;

  // The item seen as a record: "id" (upper-case UUID text), "stage" (its raw
  // text), "createdAt", "startedAt", "finishedAt" (ISO 8601 moments in UTC
  // with whole seconds; absent when unset) take precedence; any other name
  // reads `values`.
  std::optional<JSONValue> value(std::string_view name) const;

  // The schema's properties in schema order, each with value(name); names
  // without a value are left out, as are values the schema does not name.
  JSONObject record(const RecordSchema& schema) const;

  // True exactly when the task waits, has a checkAt (read in `zone`) and it
  // is not after `at`.
  bool isDueForCheck(Date at, const TimeZone& zone) const;

  // Seconds since startedAt for an active or waiting task that has one, never
  // below 0; absent otherwise.
  std::optional<double> age(Date at) const;

  // finishedAt minus startedAt for a done task that has both, never below 0;
  // absent otherwise.
  std::optional<double> cycleTime() const;

  friend bool operator==(const Item&, const Item&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_ITEM_H_
