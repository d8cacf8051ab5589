// Schedule and Zone: one schedule and its time windows ("zones") as the
// schedule book reads them from the graph.
//
// A schedule applies on the days its rule matches (unless a schedule that
// replaces it matches too) and holds windows in containment order. A window
// runs from `start` to `end` on each day its schedule applies and its own rule
// (when it has one) matches; when `start` is not before `end` it crosses
// midnight and ends on the next day. Plain values, compared field by field.
#ifndef OVRA_ZONES_SCHEDULE_H_
#define OVRA_ZONES_SCHEDULE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_id.h"
#include "model/clock_time.h"
#include "zones/recurrence.h"

namespace ovra {

struct Zone {
  GraphID id;
  GraphID schedule;
  std::string title;
  std::optional<std::string> ownColor;  // the window's own colour
  std::optional<std::string> color;     // the colour shown: own, else the schedule's
  ClockTime start;
  ClockTime end;
  std::optional<Recurrence> recurrence;  // the window's own rule, inside its schedule's
  std::vector<GraphID> budget;           // budget targets, in edge order

  // Stores `ownColor` as the shown colour when present, else `color`.
  Zone(GraphID id, GraphID schedule, std::string title, std::optional<std::string> ownColor,
       std::optional<std::string> color, ClockTime start, ClockTime end,
       std::optional<Recurrence> recurrence, std::vector<GraphID> budget);

  bool crossesMidnight() const { return start >= end; }
  bool isBudget() const { return !budget.empty(); }

  std::size_t hash() const;
  friend bool operator==(const Zone&, const Zone&) = default;
};

struct Schedule {
  GraphID id;
  std::string title;
  std::optional<std::string> color = {};
  std::optional<GraphID> space = {};
  Recurrence recurrence = {};
  std::vector<GraphID> replaces = {};  // the schedules it replaces, in edge order
  std::vector<Zone> zones = {};        // in containment order
  bool isBuiltIn = false;              // true only for the rhythm's Working Hours

  std::size_t hash() const;
  friend bool operator==(const Schedule&, const Schedule&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_H_
