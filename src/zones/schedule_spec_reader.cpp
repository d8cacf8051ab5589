// Reading schedule documents: every problem is collected, in the order of
// the document's parts, and thrown together.
#include <algorithm>

#include "zones/day_key.h"
#include "zones/schedule_field.h"
#include "zones/schedule_issue.h"
#include "zones/schedule_spec.h"
#include "zones/schedule_value_checks.h"

namespace ovra {

namespace {

using Problem = ScheduleIssue::Problem;

class SpecReader {
 public:
  explicit SpecReader(const JSONObject& document) : document_(document) {}

  ScheduleSpec read() {
    // The title is read first because the issues of all later parts carry it. A missing or
    // non-text title comes back empty and is reported further down, after the issues of the
    // windows.
    ScheduleSpec spec{.title = text(document_, "title")};
    spec.recurrence = recurrence(document_, spec.title);
    // A "zones" that is missing or not an array counts as no windows and raises no issue; unlike
    // the title lists, a single object is not taken as a list of one.
    if (const JSONValue* zones = document_.get(ScheduleSpec::zonesKey); zones != nullptr && zones->array()) {
      for (const JSONValue& element : *zones->array()) {
        // The qualified call is needed because the new variable hides the method of the same name.
        // Each path on which the method returns nothing has added an issue, so a dropped window
        // cannot go unnoticed: read() throws below.
        if (std::optional<ZoneSpec> zone = this->zone(element, spec.title)) spec.zones.push_back(std::move(*zone));
      }
    }
    if (spec.title.empty()) add("", "title", Problem::missingTitle());
    spec.replaces = names(document_, ScheduleSpec::replacesKey, spec.title);
    bool namesItself = std::find(spec.replaces.begin(), spec.replaces.end(), spec.title) != spec.replaces.end();
    if (!spec.title.empty() && namesItself) {
      add(spec.title, ScheduleSpec::replacesKey, Problem::replacesItself());
    }
    spec.color = color(document_, spec.title);
    // Throwing waits until the last part that can raise an issue has been read. The list is moved
    // out, so a reader serves for one read() only. Notes come afterwards because a value that is
    // not text is ignored without an issue.
    if (!issues_.empty()) throw ScheduleIssues(std::move(issues_));
    if (const JSONValue* notes = document_.get("notes"); notes != nullptr && notes->string()) {
      spec.notes = *notes->string();
    }
    return spec;
  }

 private:
  // Absent, non-text and empty values all give an empty string, so callers need just one test for
  // a missing title.
  static std::string text(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.get(key);
    return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
  }

  void add(const std::string& title, std::optional<std::string_view> field, Problem problem) {
    std::optional<std::string> key;
    if (field) key = std::string(*field);
    issues_.push_back(ScheduleIssue{std::nullopt, title, std::move(key), std::move(problem)});
  }

  std::optional<ZoneSpec> zone(const JSONValue& element, const std::string& scheduleTitle) {
    const JSONObject* object = element.object();
    if (object == nullptr) {
      add(scheduleTitle, ScheduleSpec::zonesKey, Problem::badField());
      return std::nullopt;
    }
    std::string title = text(*object, "title");
    if (title.empty()) add(scheduleTitle, ScheduleSpec::zonesKey, Problem::missingTitle());
    // This refers to one of two strings without copying, so neither may be moved from or changed
    // while it is in use.
    const std::string& owner = title.empty() ? scheduleTitle : title;
    std::optional<ClockTime> start = time(*object, ScheduleField::start, owner);
    std::optional<ClockTime> end = time(*object, ScheduleField::end, owner);
    // Only equal times are refused. 22:00 to 06:00 passes as a window past midnight, and 00:00 to
    // 24:00 passes because the two differ in minutes.
    if (start && end && *start == *end) add(owner, ScheduleField::end, Problem::emptyWindow());
    std::optional<Recurrence> rule;
    // The presence of a condition key decides, whatever its value. A window with none keeps an
    // absent rule, which compares unequal to a rule without conditions.
    bool hasRule = std::any_of(ScheduleField::condition.begin(), ScheduleField::condition.end(),
                               [&](std::string_view key) { return object->contains(key); });
    if (hasRule) rule = recurrence(*object, owner);
    // Whatever leads to this return has already been reported, and past it both times can be
    // dereferenced.
    if (!start || !end || *start == *end) return std::nullopt;
    // The title is copied and not moved, since the owner reference may point to it and is still
    // used for the colour and the budget.
    ZoneSpec zone{.title = title, .start = *start, .end = *end, .recurrence = std::move(rule)};
    zone.color = color(*object, owner);
    zone.budget = names(*object, ScheduleSpec::budgetKey, owner);
    return zone;
  }

  // "start" may be 00:00 ... 23:59, "end" up to 24:00.
  std::optional<ClockTime> time(const JSONObject& object, std::string_view key, const std::string& title) {
    const JSONValue* value = object.get(key);
    if (value == nullptr || value->string() == nullptr) {
      add(title, key, Problem::missingTime());
      return std::nullopt;
    }
    std::optional<ClockTime> time = ClockTime::parse(*value->string());
    // A start of 24:00 parses but is not below the end of the day, so it is reported as a bad
    // time; the same text is accepted as an end.
    if (time && (key == ScheduleField::end || time->minutes() < ClockTime::kEndOfDay)) return time;
    add(title, key, Problem::badTime(*value->string()));
    return std::nullopt;
  }

  std::optional<std::string> day(const JSONObject& object, std::string_view key, const std::string& title) {
    const JSONValue* value = object.get(key);
    if (value == nullptr) return std::nullopt;
    if (std::optional<std::string> problem = schedule_checks::dayProblem(*value)) {
      add(title, key, Problem::badDay(*problem));
      return std::nullopt;
    }
    // The dereference holds because dayProblem() returns absent only for text.
    return *value->string();
  }

  Recurrence recurrence(const JSONObject& object, const std::string& title) {
    Recurrence rule;
    rule.from = day(object, ScheduleField::from, title);
    rule.until = day(object, ScheduleField::until, title);
    // Day keys such as 2026-10-10 are compared as text. With the year first and parts of fixed
    // width this is date order: 2026-09-30 sorts before 2026-10-01. Equal days pass.
    if (rule.from && rule.until && *rule.until < *rule.from) add(title, ScheduleField::from, Problem::fromAfterUntil());
    if (const JSONValue* days = object.get(ScheduleField::weekdays)) {
      // Each bad element gets its own issue while the good ones are kept, and a repeated day
      // collapses in the set.
      for (const JSONValue& element : schedule_checks::elements(*days)) {
        if (std::optional<std::string> problem = schedule_checks::weekdayProblem(element)) {
          add(title, ScheduleField::weekdays, Problem::badWeekday(*problem));
        } else {
          rule.weekdays.insert(*Weekday::fromRawValue(*element.string()));
        }
      }
    }
    if (const JSONValue* every = object.get(ScheduleField::everyWeeks)) {
      std::optional<std::int64_t> weeks = schedule_checks::weekCount(*every);
      // A rejected count falls back to 1, so the test for a reference day below does not add a
      // second issue about it. A count of 2 with neither "anchor" nor "from" does fail that test.
      if (!weeks) add(title, ScheduleField::everyWeeks, Problem::badEveryWeeks());
      rule.everyWeeks = weeks.value_or(1);
    }
    rule.anchor = day(object, ScheduleField::anchor, title);
    // Whatever their values: a present but unreadable reference day has been
    // reported already.
    if (rule.everyWeeks > 1 && !object.contains(ScheduleField::anchor) && !object.contains(ScheduleField::from)) {
      add(title, ScheduleField::everyWeeks, Problem::everyWeeksNeedsAnchor());
    }
    if (const JSONValue* except = object.get(ScheduleField::except)) {
      for (const JSONValue& element : schedule_checks::elements(*except)) {
        if (std::optional<std::string> problem = schedule_checks::dayProblem(element)) {
          add(title, ScheduleField::except, Problem::badDay(*problem));
        } else {
          rule.except.insert(*element.string());
        }
      }
    }
    return rule;
  }

  // An absent colour is fine, while a present one that is not text or not a valid tint gives the
  // same bad field issue.
  std::optional<std::string> color(const JSONObject& object, const std::string& title) {
    const JSONValue* value = object.get("color");
    if (value == nullptr) return std::nullopt;
    std::optional<std::string> color = schedule_checks::color(value);
    if (!color) add(title, "color", Problem::badField());
    return color;
  }

  // Order and duplicates are kept, as specs compare their lists in order. An element that is empty
  // or not text adds an issue without a field name, and reading goes on with the next.
  std::vector<std::string> names(const JSONObject& object, std::string_view key, const std::string& title) {
    std::vector<std::string> out;
    const JSONValue* value = object.get(key);
    if (value == nullptr) return out;
    for (const JSONValue& element : schedule_checks::elements(*value)) {
      if (element.string() != nullptr && !element.string()->empty()) {
        out.push_back(*element.string());
      } else {
        add(title, std::nullopt, Problem::badField());
      }
    }
    return out;
  }

  // Held by reference, so the document must outlive the reader; fromJSON() ensures this by
  // finishing the read within one expression.
  const JSONObject& document_;
  std::vector<ScheduleIssue> issues_;
};

}  // namespace

// A value that is not an object yields a single issue with neither title nor field, as there is
// nothing to read them from.
ScheduleSpec ScheduleSpec::fromJSON(const JSONValue& json) {
  const JSONObject* document = json.object();
  if (document == nullptr) {
    throw ScheduleIssues({ScheduleIssue{std::nullopt, "", std::nullopt, ScheduleIssue::Problem::badField()}});
  }
  return SpecReader(*document).read();
}

}  // namespace ovra
