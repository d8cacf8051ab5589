// The zone journal: what happened to the window instances of bound tasks,
// one entry per instance that was done or skipped (explicitly or missed),
// with the time it happened.
//
// The time of an entry is the done fact's time, the skipped fact's time, or,
// where the fact carries none and for a missed instance, the closing time:
// the later of the occurrence's end and the pinned stretch's end. Only
// entries whose time lies inside the interval (ends included) and not after
// now are listed, oldest first, equal times by id. Without a book, the
// graph's book without Working Hours is used. The instances come from
// zoneInstances, whose walks are capped: an interval with an infinite or
// absurdly far end gives the entries of its first hundred years. Reads the
// graph; never fails.
#ifndef OVRA_ZONES_ZONE_JOURNAL_H_
#define OVRA_ZONES_ZONE_JOURNAL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/schedule_book.h"

namespace ovra {

class OvraGraph;

struct ZoneJournalEntry {
  // Done, or skipped (explicitly by the user, or missed).
  struct Kind {
    enum class Case { done, skipped };
    Case kind = Case::done;
    bool isExplicit = false;  // skipped only ("explicit" is reserved)

    static Kind done() { return {}; }
    static Kind skipped(bool isExplicit) { return {Case::skipped, isExplicit}; }
    friend bool operator==(const Kind&, const Kind&) = default;
  };

  Date at = 0;            // when it was done or skipped
  GraphID task;
  std::string title;      // the task's "title" text, else ""
  GraphID zone;
  std::string zoneTitle;  // the title of the instance's occurrence
  std::string key;        // the instance's home day key
  DateInterval window;    // the interval of the instance's occurrence
  Kind kind;

  // The task, "@", the key: the instance's id.
  std::string id() const { return task.rawValue() + "@" + key; }
  std::size_t hash() const;
  friend bool operator==(const ZoneJournalEntry&, const ZoneJournalEntry&) = default;
};

std::vector<ZoneJournalEntry> zoneJournal(const OvraGraph& graph, const DateInterval& in, Date now,
                                          const std::optional<ScheduleBook>& book, const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_JOURNAL_H_
