// Day notes: the note nodes of a scope's boards read as diary entries. A note
// belongs to its creation day unless its "_day" value (a day key) files it
// under another day. Free functions over an OvraGraph (graph first) and the
// calendar the caller passes; pure, nothing fails: a missing or unreadable
// "_day" falls back to the creation day, an unknown id plans nothing.
#ifndef OVRA_NOTES_DAY_NOTE_H_
#define OVRA_NOTES_DAY_NOTE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "model/ovra_graph.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct JournalDayChoice {
  JournalDayChoice() = delete;
  // The start of the day the journal shows: the chosen date's day, never
  // later than today; today when nothing is chosen.
  static Date day(std::optional<Date> chosen, Date now, const Calendar& calendar);
};

struct DayNote {
  GraphID id;
  // The node's "text" when it is a string, else empty.
  std::string text;
  Date createdAt = 0;
  // The start of the day the note is filed under.
  Date day = 0;
  // True when `day` is not the creation day.
  bool isBackdated = false;
  // The recordings attached to the note.
  std::size_t audioCount = 0;

  friend bool operator==(const DayNote&, const DayNote&) = default;
};

// The note children of every board of the scope (a note on several boards
// once), newest day first, then newest created first; ties keep their order.
std::vector<DayNote> dayNotes(const OvraGraph& graph, const GraphID& scope, const Calendar& calendar);

// The scope's notes filed under the day of `on`, oldest created first.
std::vector<DayNote> dayNotes(const OvraGraph& graph, Date on, const GraphID& scope,
                              const Calendar& calendar);

// The changes that file the note under the day of `day`: "_day" set to its day
// key when that is not the creation day, or removed when it is (so a note can
// be moved back). Nothing when the note already lies on that day, or the id
// names no live note.
std::vector<GraphChange> noteDayChanges(const OvraGraph& graph, const GraphID& note, Date day,
                                        const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_NOTES_DAY_NOTE_H_
