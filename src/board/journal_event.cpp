/*
 * Gives an event one JSON form, written by json() and read by decode(); the line and value forms
 * pass through these two, with the same default date strategy both ways.
 */
#include "board/journal_event.h"

namespace ovra {

JSONValue JournalEvent::json(DateStrategy dates) const {
  JSONObject object;
  object.set("at", encodeDate(at, dates));
  object.set("change", change.json(dates));
  return JSONValue(std::move(object));
}

JournalEvent JournalEvent::decode(const CodingReader& reader, DateStrategy dates) {
  // Read before the change, so when both members are broken the error reported is the one for
  // "at".
  Date moment = decodeDate(reader.required("at"), dates);
  return JournalEvent(moment, Change::decode(reader.required("change"), dates));
}

JournalEvent JournalEvent::fromJSON(const JSONValue& value, DateStrategy dates) {
  return decode(CodingReader(value), dates);
}

std::string JournalEvent::line() const {
  JSONEncodeOptions options;
  options.sortedKeys = true;
  options.escapeSlashes = false;
  return encodeJSON(json(), options);
}

JournalEvent JournalEvent::fromLine(std::string_view text) {
  const JSONValue value = decodeJSON(text);
  return fromJSON(value);
}

}  // namespace ovra
