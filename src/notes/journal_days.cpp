// The journal read day by day: the feed's days merged with the window
// journal and the day notes.
#include <algorithm>

#include "notes/journal_feed.h"
#include "zones/zone_journal.h"

namespace ovra {
namespace {

using JournalDays = std::map<Date, JournalFeed::JournalDay>;

// Feed entries, window entries and notes of one date meet in a single JournalDay, created on first
// use. The date must already be the start of a day, or one day would be split over several keys.
// The reference stays valid while other days are added, since map insertion moves no elements.
JournalFeed::JournalDay& dayAt(JournalDays& days, Date date) {
  auto [it, inserted] = days.try_emplace(date);
  if (inserted) it->second.date = date;
  return it->second;
}

// The feed's days without board notes; a day left empty is dropped.
void addFeedDays(const JournalFeed& feed, JournalFeed::Filter filter, const Calendar& calendar,
                 JournalDays& days) {
  for (JournalFeed::Day& day : feed.days(filter, "", calendar)) {
    std::erase_if(day.entries, [](const JournalFeed::Entry& e) {
      return std::holds_alternative<JournalFeed::Noted>(e.kind);
    });
    // Emptiness is tested first because dayAt() would create the day. The assignment replaces the
    // entries the day already holds, so this must run before addWindowEntries(), which appends.
    if (!day.entries.empty()) dayAt(days, day.date).entries = std::move(day.entries);
  }
}

void addWindowEntries(const std::vector<ZoneJournalEntry>& zones, const Calendar& calendar,
                      JournalDays& days) {
  for (std::size_t i = 0; i < zones.size(); ++i) {
    // Window entries get the ids -1, -2, -3 in list order. On equal times sortDay() puts the
    // greater id first, so they keep their given order and follow entries with ids of 0 or more.
    const auto id = -static_cast<std::int64_t>(i + 1);
    dayAt(days, calendar.startOfDay(zones[i].at)).entries.push_back(JournalFeed::Entry::zone(zones[i], id));
  }
}

void sortDay(JournalFeed::JournalDay& day) {
  std::stable_sort(day.notes.begin(), day.notes.end(),
                   [](const DayNote& a, const DayNote& b) { return a.createdAt > b.createdAt; });
  std::stable_sort(day.entries.begin(), day.entries.end(),
                   [](const JournalFeed::Entry& a, const JournalFeed::Entry& b) {
                     if (a.at != b.at) return a.at > b.at;
                     return a.id > b.id;
                   });
}

}  // namespace

JournalFeed::Entry JournalFeed::Entry::zone(const ZoneJournalEntry& entry, std::int64_t id) {
  const bool done = entry.kind.kind == ZoneJournalEntry::Kind::Case::done;
  return Entry{id, entry.at, UUID::parse(entry.task.rawValue()), entry.title,
               Zone{done, entry.zoneTitle, entry.window}};
}

std::vector<JournalFeed::JournalDay> JournalFeed::journal(const std::vector<DayNote>& notes, Filter filter,
                                                          const std::vector<ZoneJournalEntry>& zones,
                                                          const Calendar& calendar) const {
  JournalDays days;
  // Filter::all merges the three sources, Filter::comments takes only the notes, and other filters
  // take only the feed's days.
  if (filter != Filter::comments) addFeedDays(*this, filter, calendar, days);
  if (filter == Filter::all) addWindowEntries(zones, calendar, days);
  if (filter == Filter::all || filter == Filter::comments) {
    for (const DayNote& note : notes) dayAt(days, note.day).notes.push_back(note);
  }
  std::vector<JournalDay> out;
  // The map runs from the oldest date to the newest, so the reverse walk gives the newest day
  // first. Days are sorted here, once every source has been added, and then moved out of the map.
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    sortDay(it->second);
    out.push_back(std::move(it->second));
  }
  return out;
}

}  // namespace ovra
