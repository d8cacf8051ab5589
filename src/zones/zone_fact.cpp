#include "zones/zone_fact.h"

#include "json/hashing.h"
#include "model/task_date.h"
#include "platform/time_zone.h"

namespace ovra {

std::string_view ZoneFact::rawValue(State state) {
  switch (state) {
    case State::done:
      return "done";
    case State::skipped:
      return "skipped";
    case State::moved:
      return "moved";
    case State::pinned:
      return "pinned";
  }
  return "done";
}

std::optional<ZoneFact::State> ZoneFact::stateFromRawValue(std::string_view text) {
  for (State state : allStates) {
    if (rawValue(state) == text) return state;
  }
  return std::nullopt;
}

std::optional<ZoneFact> ZoneFact::fromJSON(const JSONValue& value, const TimeZone& zone) {
  const JSONObject* object = value.object();
  if (object == nullptr) return std::nullopt;
  const JSONValue* stateValue = object->get("state");
  const std::string* stateText = stateValue != nullptr ? stateValue->string() : nullptr;
  if (stateText == nullptr) return std::nullopt;
  std::optional<State> read = stateFromRawValue(*stateText);
  if (!read) return std::nullopt;
  ZoneFact fact;
  fact.state = *read;
  fact.at = TaskDate::date(object->get("at"), zone);
  if (const JSONValue* day = object->get("day"); day != nullptr && day->string() != nullptr) {
    fact.day = *day->string();
  }
  fact.start = TaskDate::date(object->get("start"), zone);
  fact.end = TaskDate::date(object->get("end"), zone);
  return fact;
}

JSONValue ZoneFact::json() const {
  JSONObject object;
  object.set("state", JSONValue(rawValue(state)));
  if (at) object.set("at", JSONValue(TaskDate::momentString(*at)));
  if (day) object.set("day", JSONValue(*day));
  if (start) object.set("start", JSONValue(TaskDate::momentString(*start)));
  if (end) object.set("end", JSONValue(TaskDate::momentString(*end)));
  return JSONValue(std::move(object));
}

std::optional<DateInterval> ZoneFact::pinned() const {
  if (state != State::pinned && state != State::done) return std::nullopt;
  if (!start || !end || !(*end > *start)) return std::nullopt;
  return DateInterval{*start, *end - *start};
}

std::size_t ZoneFact::hash() const {
  std::size_t seed = static_cast<std::size_t>(state);
  hashing::combine(seed, hashing::ofOptionalDate(at));
  hashing::combine(seed, hashing::ofOptionalText(day));
  hashing::combine(seed, hashing::ofOptionalDate(start));
  hashing::combine(seed, hashing::ofOptionalDate(end));
  return seed;
}

}  // namespace ovra
