// CalendarItem: one dated thing of the calendar feed (an event, a planned
// block, a record's date field, a finish mark, a day note) with its colour,
// space and stage. A value, regular and hashable over all its fields,
// identified by `id`: the source node's id, "#" and a suffix naming the kind
// ("event", "plan", "done", "note") or the date field.
//
// EventField names the value keys of an event record.
#ifndef OVRA_ZONES_CALENDAR_ITEM_H_
#define OVRA_ZONES_CALENDAR_ITEM_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/stage.h"
#include "graph/date.h"
#include "graph/graph_id.h"

namespace ovra {

struct EventField {
  EventField() = delete;
  static constexpr std::string_view startAt = "startAt";
  static constexpr std::string_view endAt = "endAt";
  static constexpr std::string_view place = "place";
};

struct CalendarItem {
  // What the item shows; the feed never makes `focus`, which still counts as
  // a span.
  enum class Kind { event, block, focus, date, done, note };

  // The length of an item without an end, where one is needed.
  static constexpr double defaultDuration = 3600;

  std::string id;
  Kind kind = Kind::event;
  GraphID node;
  std::string title;                      // "title" (a note: "text"), else ""
  Date start = 0;
  std::optional<Date> end;                // later than start when present
  bool allDay = false;
  std::optional<std::string> field;       // the key the start was read from
  std::optional<std::string> fieldTitle;  // that property's schema title
  std::optional<GraphID> space;           // the space the item shows under
  std::optional<Stage> stage;
  std::optional<std::string> color;       // a tint name or "#RRGGBB"

  // An event, block or focus item that is not all-day.
  bool isSpan() const {
    return (kind == Kind::event || kind == Kind::block || kind == Kind::focus) && !allDay;
  }
  // The end, else start + defaultDuration.
  Date spanEnd() const { return end.value_or(start + defaultDuration); }

  std::size_t hash() const;
  friend bool operator==(const CalendarItem&, const CalendarItem&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_ITEM_H_
