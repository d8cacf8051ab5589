// MomentParser: reads the dates the graph stores as JSON strings (plan and
// event bounds, due dates) into moments. A stored date is an internet
// date-time with or without fractional seconds ("2025-03-01T09:30:00Z",
// "2025-03-01T09:30:00.250+03:00"), or a whole day "yyyy-MM-dd", read as the
// start of that day in the parser's time zone (the zone current when the
// parser was made, unless one is given).
//
// Every result, failures included, is kept in one process-wide memo keyed by
// the exact text and by the zone of the parser that read it: a parser of
// another zone never receives a midnight read in the old zone. The memo is
// emptied whole, and takes the new zone, at the first store under another
// zone or once it holds more than 200000 entries; nothing else removes
// entries. Any thread may call date(); the memo is guarded by its own mutex
// and parsing runs outside it.
#ifndef OVRA_TIMELINE_MOMENT_PARSER_H_
#define OVRA_TIMELINE_MOMENT_PARSER_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/calendar.h"
#include "platform/date.h"
#include "platform/time_zone.h"

namespace ovra {

class JSONValue;

// The memo behind MomentParser: text → read result (a date or none) for one
// zone at a time. Thread-safe.
class MomentMemo {
 public:
  static constexpr std::size_t kMaxEntries = 200000;

  explicit MomentMemo(std::size_t maxEntries = kMaxEntries) : maxEntries_(maxEntries) {}

  // The stored result of `text` when the memo's zone is `zone`; absent on a
  // miss (a lookup under another zone misses and empties nothing).
  std::optional<std::optional<Date>> lookup(const TimeZone& zone, const std::string& text) const;
  // Stores `result` under `text`, first emptying the memo when its zone is
  // not `zone` or it holds more than maxEntries entries.
  void store(const TimeZone& zone, const std::string& text, std::optional<Date> result);
  std::size_t size() const;

  // The one memo of the process.
  static MomentMemo& shared();

 private:
  std::size_t maxEntries_;
  mutable std::mutex mutex_;
  std::optional<TimeZone> zone_;
  std::unordered_map<std::string, std::optional<Date>> dates_;
};

class MomentParser {
 public:
  // Reads whole days in the process's current zone.
  MomentParser();
  // Reads whole days in `zone`.
  explicit MomentParser(TimeZone zone);

  // The moment of a string value; absent for any other value, for an absent
  // one (null pointer), and for a text that is no stored date form. Values
  // that are not strings leave the memo untouched.
  std::optional<Date> date(const JSONValue* value) const;
  // True for a string without a capital "T" that date() reads.
  bool isDay(const JSONValue* value) const;

  const TimeZone& timeZone() const { return day_.timeZone(); }

 private:
  std::optional<Date> parse(std::string_view text) const;

  Calendar day_;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_MOMENT_PARSER_H_
