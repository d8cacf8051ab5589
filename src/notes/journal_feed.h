// JournalFeed: the readable history of a board, replayed from its journal
// events: a flat list of numbered entries, each saying what happened to which
// task and when. On top of it: filters by kind, a free-text search, the days
// of the feed (newest first), the history of one task and the entries of one
// day; and, merged with day notes and window journal entries, the journal
// days, the tally of a day and the activity map (journal_tally.cpp).
//
// Replay: a task is tracked from its first `added` until its `removed`, and
// again after `restored`; events about untracked tasks make no entry. Moves to
// the stage a task is in, renames to its title and repeated adds make none.
// A patch gives, in order, a rename, a notes entry, a waiting entry and one
// `changed` entry per key outside the built-in task fields (ascending keys).
// Notes edits of one task less than 600 seconds apart fold into the newest.
// Entries are numbered 0, 1, 2... in creation order (a folded entry's number
// is not reused); window entries carry -1, -2...
//
// A value, computed on demand; nothing is stored and nothing fails.
#ifndef OVRA_NOTES_JOURNAL_FEED_H_
#define OVRA_NOTES_JOURNAL_FEED_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "board/journal_event.h"
#include "json/json_value.h"
#include "model/limits.h"
#include "model/stage.h"
#include "notes/day_note.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "platform/uuid.h"

namespace ovra {

struct ZoneJournalEntry;

// The searchable text of a value: "true"/"false", the shortest decimal of a
// number with at least one digit after the point ("3.0"), a string itself,
// an array's elements joined by spaces; empty for objects and null.
std::string searchText(const JSONValue& value);

class JournalFeed {
 public:
  // What happened; the cases with their payloads.
  struct Renamed { std::string from; friend bool operator==(const Renamed&, const Renamed&) = default; };
  struct Described { bool isEmpty = false; friend bool operator==(const Described&, const Described&) = default; };
  struct Moved {
    Stage from = Stage::queue;
    Stage to = Stage::queue;
    std::optional<std::string> reason;  // present for a move over the limit
    friend bool operator==(const Moved&, const Moved&) = default;
  };
  struct Waiting {
    std::string what;
    std::optional<Date> checkAt;
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct Changed {
    std::string property;
    JSONValue value;  // null for a removed value
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  struct Retyped { std::optional<std::string> type; friend bool operator==(const Retyped&, const Retyped&) = default; };
  struct Commented { std::string text; friend bool operator==(const Commented&, const Commented&) = default; };
  struct Noted { std::string text; friend bool operator==(const Noted&, const Noted&) = default; };
  struct Kept { Date until = 0; friend bool operator==(const Kept&, const Kept&) = default; };
  struct LimitsChanged { Limits limits; friend bool operator==(const LimitsChanged&, const LimitsChanged&) = default; };
  struct Zone {
    bool done = false;  // done (true) or skipped (false)
    std::string zone;   // the window's title
    DateInterval window;
    friend bool operator==(const Zone&, const Zone&) = default;
  };
  struct Added { friend bool operator==(const Added&, const Added&) = default; };
  struct Removed { friend bool operator==(const Removed&, const Removed&) = default; };
  struct Restored { friend bool operator==(const Restored&, const Restored&) = default; };
  using Kind = std::variant<Renamed, Described, Moved, Waiting, Changed, Retyped, Commented, Noted,
                            Kept, LimitsChanged, Zone, Added, Removed, Restored>;

  struct Entry {
    std::int64_t id = 0;
    Date at = 0;
    std::optional<UUID> itemID;  // absent for board-level entries
    std::string title;           // the task's title then; empty for board-level entries
    Kind kind;

    // The window entry of a done or skipped window instance.
    static Entry zone(const ZoneJournalEntry& entry, std::int64_t id);
    // The title, a space and the kind's text (the note text alone for a
    // board note; the title alone for kinds without a text).
    std::string searchText() const;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  enum class Filter { all, moves, overLimit, waiting, comments };
  static constexpr std::array<Filter, 5> allFilters = {Filter::all, Filter::moves, Filter::overLimit,
                                                      Filter::waiting, Filter::comments};
  // The case name ("overLimit"); reading an unknown text gives absent.
  static std::string_view rawValue(Filter filter);
  static std::optional<Filter> filter(std::string_view raw);
  // all: everything; moves: moves; overLimit: moves with a reason; waiting:
  // moves into waiting and waiting entries; comments: comments and board notes.
  static bool matches(Filter filter, const Kind& kind);

  // The counts of a day's work.
  struct Tally {
    std::vector<std::string> finished;  // titles of tasks moved to done
    std::int64_t started = 0;           // moves from queue to active
    std::int64_t overLimit = 0;         // moves with a reason
    std::int64_t released = 0;          // moves back to queue
    std::int64_t added = 0;             // tasks created
    std::vector<std::string> notes;     // the day's note texts

    Tally() = default;
    // Counts the entries in order of their numbers (window entries first).
    explicit Tally(const std::vector<Entry>& entries);
    bool isEmpty() const;
    friend bool operator==(const Tally&, const Tally&) = default;
  };

  struct Day {
    Date date = 0;  // the start of the day
    std::vector<Entry> entries;
    Tally tally() const { return Tally(entries); }
    friend bool operator==(const Day&, const Day&) = default;
  };

  struct JournalDay {
    Date date = 0;
    std::vector<DayNote> notes;
    std::vector<Entry> entries;
    friend bool operator==(const JournalDay&, const JournalDay&) = default;
  };

  std::vector<Entry> entries;

  JournalFeed() = default;
  // Replays the events in the order given.
  explicit JournalFeed(const std::vector<JournalEvent>& events);

  // The entries the filter keeps and whose search text contains the trimmed
  // search (ignoring case), grouped by day: newest day first, and within a
  // day newest first (equal moments: higher number first).
  std::vector<Day> days(Filter filter, std::string_view search, const Calendar& calendar) const;
  // The entries about the task, in feed order.
  std::vector<Entry> history(const UUID& task) const;
  // The day of `date` with its entries in reverse feed order (possibly none).
  Day day(Date containing, const Calendar& calendar) const;

  // The journal read day by day, newest first: the feed's days without board
  // notes (none with comments), with the filter all the window entries, and
  // with all and comments the day notes (newest first within a day).
  std::vector<JournalDay> journal(const std::vector<DayNote>& notes, Filter filter,
                                  const std::vector<ZoneJournalEntry>& zones,
                                  const Calendar& calendar) const;
  // The tally of the day of `on`, board notes left out, with the texts of the
  // day notes filed under that day (oldest first) as its notes.
  Tally tally(Date on, const std::vector<DayNote>& notes, const Calendar& calendar) const;
  // One tally per day with feed entries or day notes.
  std::map<Date, Tally> activity(const std::vector<DayNote>& notes, const Calendar& calendar) const;

  friend bool operator==(const JournalFeed&, const JournalFeed&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_JOURNAL_FEED_H_
