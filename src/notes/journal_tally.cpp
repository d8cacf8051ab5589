// The counts of a day's work: the tally of entries, of one day and the
// activity map of every day.
#include <algorithm>

#include "notes/journal_feed.h"

namespace ovra {
namespace {

// Works on its own copy, so the caller's day keeps its board notes.
std::vector<JournalFeed::Entry> withoutBoardNotes(std::vector<JournalFeed::Entry> entries) {
  std::erase_if(entries, [](const JournalFeed::Entry& e) {
    return std::holds_alternative<JournalFeed::Noted>(e.kind);
  });
  return entries;
}

// Notes created at the same moment keep the order they were given in.
std::vector<DayNote> oldestFirst(std::vector<DayNote> notes) {
  std::stable_sort(notes.begin(), notes.end(),
                   [](const DayNote& a, const DayNote& b) { return a.createdAt < b.createdAt; });
  return notes;
}

}  // namespace

JournalFeed::Tally::Tally(const std::vector<Entry>& entries) {
  std::vector<const Entry*> ordered;
  for (const Entry& entry : entries) ordered.push_back(&entry);
  // days() and day() hand entries over newest first; sorting by number puts titles and notes back
  // in creation order. Window entries have negative numbers and so come first.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Entry* a, const Entry* b) { return a->id < b->id; });
  for (const Entry* entry : ordered) {
    if (const auto* moved = std::get_if<Moved>(&entry->kind)) {
      if (moved->to == Stage::done) {
        finished.push_back(entry->title);
      } else if (moved->to == Stage::active && moved->from == Stage::queue) {
        ++started;
      }
      // Counted apart from the stage tests, so one move can count twice: queue to active with a
      // reason raises both started and overLimit.
      if (moved->reason) ++overLimit;
      if (moved->to == Stage::queue) ++released;
    } else if (const auto* noted = std::get_if<Noted>(&entry->kind)) {
      notes.push_back(noted->text);
    } else if (std::holds_alternative<Added>(entry->kind)) {
      ++added;
    }
  }
}

bool JournalFeed::Tally::isEmpty() const {
  return finished.empty() && notes.empty() && started == 0 && overLimit == 0 && released == 0 &&
         added == 0;
}

JournalFeed::Tally JournalFeed::tally(Date on, const std::vector<DayNote>& notes,
                                      const Calendar& calendar) const {
  const Day today = day(on, calendar);
  Tally out(withoutBoardNotes(today.entries));
  out.notes.clear();
  for (const DayNote& note : oldestFirst(notes)) {
    // Matches only when the note's day is exactly the start of day that the calendar gives.
    if (note.day == today.date) out.notes.push_back(note.text);
  }
  return out;
}

std::map<Date, JournalFeed::Tally> JournalFeed::activity(const std::vector<DayNote>& notes,
                                                         const Calendar& calendar) const {
  std::map<Date, Tally> out;
  for (const Day& feedDay : days(Filter::all, "", calendar)) {
    // Assigned before the day notes are added, as the assignment would wipe notes already
    // collected for that day.
    out[feedDay.date] = Tally(withoutBoardNotes(feedDay.entries));
  }
  // operator[] creates an empty tally for a day that has notes but no entries, which is how such
  // days get into the map.
  for (const DayNote& note : oldestFirst(notes)) out[note.day].notes.push_back(note.text);
  return out;
}

}  // namespace ovra
