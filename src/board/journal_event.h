// JournalEvent: one board change with its moment. A board is the replay of a
// list of these in order.
//
// The moment is stored exactly as given (fractions of a millisecond included);
// unlike a graph event it is never rounded.
//
// JSON form: {"at": <moment>, "change": <Change>}. Moments (the event's and
// those inside the change) go through a date strategy; the board journals use
// seconds since 1970 as a JSON number with the fraction kept. The journal line
// form is compact, with sorted keys and "/" not escaped:
// {"at":1718000000.5,"change":{"noted":{"text":"a/b"}}}. Reading requires
// "at" and "change" and ignores other members; it throws DecodingError with
// the coding path of the failing value.
#ifndef OVRA_BOARD_JOURNAL_EVENT_H_
#define OVRA_BOARD_JOURNAL_EVENT_H_

#include <string>
#include <string_view>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/change.h"
#include "platform/date.h"

namespace ovra {

struct JournalEvent {
  Date at;
  Change change;

  JournalEvent(Date moment, Change what) : at(moment), change(std::move(what)) {}

  // The JSON form, "at" before "change".
  JSONValue json(DateStrategy dates = DateStrategy::secondsSince1970) const;
  // Reads the JSON form at the reader's path. Throws DecodingError.
  static JournalEvent decode(const CodingReader& reader,
                             DateStrategy dates = DateStrategy::secondsSince1970);
  // Reads the JSON form from a value (its path is the top level).
  // Throws DecodingError.
  static JournalEvent fromJSON(const JSONValue& value,
                               DateStrategy dates = DateStrategy::secondsSince1970);

  // The journal line text (no line feed): compact, sorted keys, "/" as is.
  // Throws EncodingError for a non-finite number.
  std::string line() const;
  // Reads one journal line through the standard decoder. Throws DecodingError.
  static JournalEvent fromLine(std::string_view text);

  friend bool operator==(const JournalEvent&, const JournalEvent&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_JOURNAL_EVENT_H_
