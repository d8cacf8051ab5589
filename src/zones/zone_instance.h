// ZoneInstance: one portion of a bound task's work placed in one occurrence
// of its window: the task, the window, the home occurrence it belongs to (its
// facts are stored under the home's day key), where it takes place now (home,
// or the occurrence a fact moved or pinned it to), its length, whether it is
// done, skipped or open, and its pinned stretch. Never stored: instances are
// computed from the binding, the window's occurrences and the task's facts
// (see InstanceBuilder). A value, compared and hashed over all fields.
#ifndef OVRA_ZONES_ZONE_INSTANCE_H_
#define OVRA_ZONES_ZONE_INSTANCE_H_

#include <cstddef>
#include <optional>
#include <string>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/zone_occurrence.h"

namespace ovra {

struct ZoneInstance {
  // Open: still to be done (no fact, or moved or pinned, and now before the
  // deadline). Done, with the fact's time when it has one. Skipped:
  // explicitly by the user (a skipped fact), or missed (the deadline passed
  // without a done or skipped fact).
  struct Status {
    enum class Kind { open, done, skipped };
    Kind kind = Kind::open;
    std::optional<Date> doneAt;  // done only
    bool isExplicit = false;     // skipped only ("explicit" is reserved)

    static Status open() { return {}; }
    static Status done(std::optional<Date> at) { return {Kind::done, at, false}; }
    static Status skipped(bool isExplicit) { return {Kind::skipped, std::nullopt, isExplicit}; }
    friend bool operator==(const Status&, const Status&) = default;
  };

  GraphID task;
  GraphID zone;
  std::string key;  // the home occurrence's day key
  ZoneOccurrence home;
  ZoneOccurrence occurrence;
  double duration = 0;  // seconds
  Status status;
  std::optional<DateInterval> pinned;
  std::optional<std::string> movedTo;  // the day key a moved fact names

  // The task's id, "@", the key: a task has at most one instance per home day.
  std::string id() const { return task.rawValue() + "@" + key; }
  // The later of the occurrence's end and the pinned stretch's end.
  Date deadline() const;
  bool isOpen() const { return status.kind == Status::Kind::open; }
  bool isDone() const { return status.kind == Status::Kind::done; }
  bool isSkipped() const { return status.kind == Status::Kind::skipped; }

  std::size_t hash() const;
  friend bool operator==(const ZoneInstance&, const ZoneInstance&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_INSTANCE_H_
