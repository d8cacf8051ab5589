/*
 * Reads a task card without changing it: text and dates out of the loose values map, a record view
 * that joins fields with values, and timing figures. The text getters share stringValue, record
 * asks value for each property, and isDueForCheck builds on checkAt, the one reader here that
 * interprets a time zone.
 */
#include "board/item.h"

#include <cmath>

#include "model/record_schema.h"
#include "model/task_date.h"
#include "model/task_field.h"

namespace ovra {

namespace {

// A missing key, a non-string value and an empty text all look the same to the caller.
std::string stringValue(const Item::Values& values, std::string_view key) {
  auto found = values.find(std::string(key));
  if (found == values.end()) return {};
  const std::string* text = found->second.string();
  return text != nullptr ? *text : std::string();
}

// a − b, or 0 when that is negative or not a number.
double nonNegativeDifference(Date a, Date b) {
  // A start at 160 and an end at 100 give 0, not -60; a NaN fails the comparison and also ends as
  // 0.
  const double difference = a - b;
  return difference > 0 ? difference : 0;
}

}  // namespace

std::string Item::title() const { return stringValue(values, TaskField::title); }
std::string Item::notes() const { return stringValue(values, TaskField::notes); }
std::string Item::waitingFor() const { return stringValue(values, TaskField::waitingFor); }

std::optional<Date> Item::checkAt(const TimeZone& zone) const {
  auto found = values.find(std::string(TaskField::checkAt));
  if (found == values.end()) return std::nullopt;
  return TaskDate::date(&found->second, zone);
}

std::optional<JSONValue> Item::value(std::string_view name) const {
  if (name == TaskField::id) return JSONValue(id.uuidString());
  if (name == TaskField::stage) return JSONValue(stage::rawValue(stage));
  if (name == TaskField::createdAt) return JSONValue(TaskDate::momentString(createdAt));
  if (name == TaskField::startedAt) {
    // Returns here instead of falling through, so a value stored under the same name cannot pass
    // for an unset moment.
    if (!startedAt) return std::nullopt;
    return JSONValue(TaskDate::momentString(*startedAt));
  }
  if (name == TaskField::finishedAt) {
    if (!finishedAt) return std::nullopt;
    return JSONValue(TaskDate::momentString(*finishedAt));
  }
  auto found = values.find(std::string(name));
  if (found == values.end()) return std::nullopt;
  return found->second;
}

JSONObject Item::record(const RecordSchema& schema) const {
  JSONObject object;
  for (const RecordSchema::Property& property : schema.properties) {
    // value returns a copy, so moving from it leaves the item's own values intact.
    if (std::optional<JSONValue> v = value(property.name)) object.set(property.name, std::move(*v));
  }
  return object;
}

bool Item::isDueForCheck(Date at, const TimeZone& zone) const {
  if (stage != Stage::waiting) return false;
  std::optional<Date> check = checkAt(zone);
  // A check date equal to `at` is already due; a missing or unreadable one is not.
  return check && *check <= at;
}

std::optional<double> Item::age(Date at) const {
  // Counts from startedAt rather than enteredStageAt, so a move between active and waiting does
  // not restart the age: started at 1000, read at 4600, it is 3600.
  if (!stage::isInProgress(stage) || !startedAt) return std::nullopt;
  return nonNegativeDifference(at, *startedAt);
}

std::optional<double> Item::cycleTime() const {
  // Time spent waiting is included, time in the queue before the start is not.
  if (stage != Stage::done || !startedAt || !finishedAt) return std::nullopt;
  return nonNegativeDifference(*finishedAt, *startedAt);
}

}  // namespace ovra
