// Writing schedule documents and node values; the templates.
#include "zones/schedule_spec.h"

#include "json/hashing.h"
#include "model/tint.h"
#include "zones/schedule_field.h"

namespace ovra {

namespace {

// The rule's set conditions, in their order.
void appendConditions(JSONObject& into, const Recurrence& rule) {
  // A condition with a null value is skipped, so an unset condition has no key at all in the
  // result instead of a null one.
  for (auto& [key, value] : rule.values()) {
    if (!value.isNull()) into.set(key, std::move(value));
  }
}

JSONValue texts(const std::vector<std::string>& list) { return JSONValue::Array(list.begin(), list.end()); }

// Times are minutes after midnight, so 720 and 900 stand for 12:00 and 15:00. The results of
// fromMinutes() are dereferenced unchecked, so pass only numbers it accepts.
ZoneSpec zone(const char* title, std::int64_t start, std::int64_t end, std::vector<std::string> budget = {}) {
  return ZoneSpec{.title = title,
                  .start = *ClockTime::fromMinutes(start),
                  .end = *ClockTime::fromMinutes(end),
                  .budget = std::move(budget)};
}

}  // namespace

JSONValue ZoneSpec::json() const {
  JSONObject out{{"title", title}};
  // The colour follows the title here but comes after the end time in values(), so a new key needs
  // its own place in each of the two.
  if (color) out.set(Tint::field, *color);
  out.set(ScheduleField::start, start.description());
  out.set(ScheduleField::end, end.description());
  if (recurrence) appendConditions(out, *recurrence);
  if (!budget.empty()) out.set(ScheduleSpec::budgetKey, texts(budget));
  return out;
}

// The budget titles are left out because planning turns them into edges of the window's node.
JSONObject ZoneSpec::values() const {
  JSONObject out{{"title", title}};
  out.set(ScheduleField::start, start.description());
  out.set(ScheduleField::end, end.description());
  if (color) out.set(Tint::field, *color);
  if (recurrence) appendConditions(out, *recurrence);
  return out;
}

JSONValue ScheduleSpec::json() const {
  JSONObject out{{"title", title}};
  if (color) out.set(Tint::field, *color);
  appendConditions(out, recurrence);
  // An empty list writes no key, and the reader takes a missing key as an empty list, so the spec
  // reads back equal.
  if (!replaces.empty()) out.set(replacesKey, texts(replaces));
  if (!zones.empty()) {
    JSONValue::Array windows;
    for (const ZoneSpec& zone : zones) windows.push_back(zone.json());
    out.set(zonesKey, std::move(windows));
  }
  if (notes) out.set("notes", *notes);
  return out;
}

// Neither the replaced titles nor the windows appear here: planning makes edges from the former
// and separate nodes from the latter.
JSONObject ScheduleSpec::values() const {
  JSONObject out{{"title", title}};
  if (color) out.set(Tint::field, *color);
  appendConditions(out, recurrence);
  if (notes) out.set("notes", *notes);
  return out;
}

// Only fields that == compares may be mixed in, or equal specs could hash differently; leaving one
// out would merely cause more collisions.
std::size_t ZoneSpec::hash() const {
  std::size_t seed = hashing::ofText(title);
  hashing::combine(seed, hashing::ofOptionalText(color));
  hashing::combine(seed, std::hash<ClockTime>()(start));
  hashing::combine(seed, std::hash<ClockTime>()(end));
  // The added 1 keeps a window without a rule apart from one whose rule happens to hash to 0.
  hashing::combine(seed, recurrence ? recurrence->hash() + 1 : 0);
  hashing::combine(seed, hashing::ofTexts(budget));
  return seed;
}

std::size_t ScheduleSpec::hash() const {
  std::size_t seed = hashing::ofText(title);
  hashing::combine(seed, hashing::ofOptionalText(color));
  hashing::combine(seed, recurrence.hash());
  hashing::combine(seed, hashing::ofTexts(replaces));
  for (const ZoneSpec& zone : zones) hashing::combine(seed, zone.hash());
  hashing::combine(seed, hashing::ofOptionalText(notes));
  return seed;
}

// Built on the first call and kept until the program ends, so callers may hold the reference. It
// sets no conditions, and its one window runs from 12:00 to 15:00.
const ScheduleSpec& ScheduleSpec::vitamins() {
  static const ScheduleSpec spec{.title = "Каждый день", .color = "green", .zones = {zone("Витамины", 720, 900)}};
  return spec;
}

const ScheduleSpec& ScheduleSpec::training() {
  static const ScheduleSpec spec{.title = "Тренировки",
                                 .color = "orange",
                                 .recurrence = {.weekdays = {Weekday::mon, Weekday::wed, Weekday::fri}},
                                 .zones = {zone("Тренировка", 420, 540)}};
  return spec;
}

// Planning finds the budget target by title, so this template can be planned only where a budget
// candidate bears exactly siteProjectTitle; otherwise the issue makes scheduleChanges() throw.
const ScheduleSpec& ScheduleSpec::weekdays() {
  static const ScheduleSpec spec{
      .title = "Будни",
      .color = "purple",
      .recurrence = {.weekdays = Weekday::workdays()},
      .zones = {zone("Глубокая работа", 600, 780, {std::string(siteProjectTitle)})}};
  return spec;
}

// The replaced title must stay equal to the one weekdays() sets, since planning looks up the
// displaced schedule by title. There are no windows, so json() writes no "zones" key.
const ScheduleSpec& ScheduleSpec::vacation() {
  static const ScheduleSpec spec{.title = "Отпуск",
                                 .color = "teal",
                                 .recurrence = {.from = "2026-10-10", .until = "2026-10-20"},
                                 .replaces = {"Будни"}};
  return spec;
}

// The list holds copies, so compare its elements with the single templates by value and not by
// address.
const std::vector<ScheduleSpec>& ScheduleSpec::templates() {
  static const std::vector<ScheduleSpec> all = {vitamins(), training(), weekdays(), vacation()};
  return all;
}

}  // namespace ovra
