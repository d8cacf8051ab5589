/*
 * Checks the daily counts and the day-by-day journal built from feed entries, notes and zone
 * window entries. A Tally can be made straight from entries, or by the feed for one day or for all
 * active days; in the latter two, day notes take the place of board notes. The journal merges the
 * same sources into days, newest first, and lets a filter decide which of them appear. Small
 * makers keep the inputs short, and JournalDaysTest shares one set of data between the journal
 * tests.
 */
#include "notes/journal_feed.h"

#include <gtest/gtest.h>

#include "zones/zone_journal.h"

namespace ovra {
namespace {

using Feed = JournalFeed;
using Entry = Feed::Entry;

const UUID kA = *UUID::parse("00000000-0000-4000-8000-00000000000a");
const Calendar kUTC(TimeZone::utc());
constexpr Date kDay = 1'700'006'400;  // 2023-11-15T00:00:00Z

// The default moment is the same for all entries, so tests built on it can get their order from
// the number alone.
Entry entry(std::int64_t id, Feed::Kind kind, std::string title = "T", Date at = kDay) {
  return Entry{id, at, kA, std::move(title), std::move(kind)};
}

DayNote note(const std::string& id, const std::string& text, Date createdAt, Date day) {
  return DayNote{GraphID(id), text, createdAt, day, false, 0};
}

// Builds the expected value field by field, so that one comparison covers every count and both
// lists.
Feed::Tally tally(std::vector<std::string> finished, std::int64_t started, std::int64_t overLimit,
                  std::int64_t released, std::int64_t added, std::vector<std::string> notes) {
  Feed::Tally t;
  t.finished = std::move(finished);
  t.started = started;
  t.overLimit = overLimit;
  t.released = released;
  t.added = added;
  t.notes = std::move(notes);
  return t;
}

TEST(JournalTally, CountsMovesAdditionsAndNotes) {
  // Entry 3 stands first in the input, yet "First" leads the finished titles because its number is
  // 1. The two moves with a reason, 3 and 5, make overLimit 2 whatever the wording. Two moves end
  // in active, but started is only 1. The task comment stays out of the notes.
  const std::vector<Entry> entries = {
      entry(3, Feed::Moved{Stage::active, Stage::done, "over"}, "Second"),
      entry(1, Feed::Moved{Stage::active, Stage::done, std::nullopt}, "First"),
      entry(2, Feed::Moved{Stage::queue, Stage::active, std::nullopt}),
      entry(4, Feed::Moved{Stage::waiting, Stage::active, std::nullopt}),
      entry(5, Feed::Moved{Stage::active, Stage::queue, "why"}),
      entry(6, Feed::Added{}),
      entry(7, Feed::Noted{"board"}),
      entry(8, Feed::Commented{"c"}),
  };
  // Finished titles in number order.
  EXPECT_EQ(Feed::Tally(entries), tally({"First", "Second"}, 1, 2, 1, 1, {"board"}));
  EXPECT_TRUE(Feed::Tally(std::vector<Entry>{}).isEmpty());
  EXPECT_FALSE(Feed::Tally({entry(0, Feed::Noted{"n"})}).isEmpty());
}

TEST(JournalTally, OneDayTakesItsNotesOldestFirstAndLeavesBoardNotesOut) {
  const Feed feed(std::vector<JournalEvent>{
      JournalEvent(kDay + 10, Change::Added{kA, "Task", {}, {}}),
      JournalEvent(kDay + 20, Change::Noted{"board note"}),
      JournalEvent(kDay + 86400 + 5, Change::Noted{"only a board note"}),
  });
  // "n2" is listed before "n1", so the expected order must come from the creation moments. "n3"
  // was created on kDay but has the day before as its day, and that day decides where it counts.
  const std::vector<DayNote> notes = {note("n2", "later", kDay + 500, kDay), note("n1", "earlier", kDay + 100, kDay),
                                      note("n3", "elsewhere", kDay + 100, kDay - 86400)};
  EXPECT_EQ(feed.tally(kDay + 3600, notes, kUTC), tally({}, 0, 0, 0, 1, {"earlier", "later"}));
  EXPECT_TRUE(feed.tally(kDay + 86400, {}, kUTC).isEmpty());

  // A day gets a key as soon as it has an event or a note: kDay has both, the day after only an
  // event, the day before only a note.
  const std::map<Date, Feed::Tally> activity = feed.activity(notes, kUTC);
  ASSERT_EQ(activity.size(), 3u);
  EXPECT_EQ(activity.at(kDay), tally({}, 0, 0, 0, 1, {"earlier", "later"}));
  EXPECT_TRUE(activity.at(kDay + 86400).isEmpty());  // board notes only: an empty tally
  EXPECT_EQ(activity.at(kDay - 86400).notes, std::vector<std::string>{"elsewhere"});
}

// ---- Journal days ------------------------------------------------------------

ZoneJournalEntry windowEntry(Date at, const std::string& task, bool done) {
  ZoneJournalEntry e;
  e.at = at;
  e.task = GraphID(task);
  e.title = "Stretch";
  e.zoneTitle = "Morning";
  // The window ends at the entry's moment. For kDay + 400 it starts at kDay - 200, before
  // midnight, yet the entry belongs to kDay because its moment decides.
  e.window = DateInterval{at - 600, 600};
  e.kind = done ? ZoneJournalEntry::Kind::done() : ZoneJournalEntry::Kind::skipped(false);
  return e;
}

class JournalDaysTest : public ::testing::Test {
 protected:
  // Each event here yields one entry, so the numbers in the margin are also the entry numbers the
  // tests expect.
  const Feed feed{std::vector<JournalEvent>{
      JournalEvent(kDay + 100, Change::Added{kA, "Task", {}, {}}),            // 0
      JournalEvent(kDay + 200, Change::Commented{kA, "a comment"}),           // 1
      JournalEvent(kDay + 300, Change::Noted{"board note"}),                  // 2
      JournalEvent(kDay + 400, Change::Moved{kA, Stage::active, std::nullopt}),  // 3
      JournalEvent(kDay + 86400, Change::Noted{"board note only"}),           // 4
  }};
  const std::vector<DayNote> notes = {note("n1", "older", kDay + 10, kDay), note("n2", "newer", kDay + 20, kDay),
                                      note("n3", "quiet day", kDay - 86400 + 5, kDay - 86400)};
  // Both share the moment of event 3 to test the tie. The second has a task id that is not a UUID.
  const std::vector<ZoneJournalEntry> zones = {windowEntry(kDay + 400, kA.uuidString(), true),
                                               windowEntry(kDay + 400, "not-a-uuid", false)};
};

std::vector<std::int64_t> entryIDs(const Feed::JournalDay& day) {
  std::vector<std::int64_t> out;
  for (const Entry& e : day.entries) out.push_back(e.id);
  return out;
}

TEST_F(JournalDaysTest, TheUnfilteredJournalMergesWindowsAndNotes) {
  // Window entries get negative numbers in the order given, so they cannot collide with the feed's
  // own. Board note 2 is missing from the entries, since the journal shows day notes instead.
  const std::vector<Feed::JournalDay> days = feed.journal(notes, Feed::Filter::all, zones, kUTC);
  ASSERT_EQ(days.size(), 2u);  // the day of board notes only is left out
  EXPECT_EQ(days[0].date, kDay);
  // Feed entries at the moment of a window entry come first; -1 before -2.
  EXPECT_EQ(entryIDs(days[0]), (std::vector<std::int64_t>{3, -1, -2, 1, 0}));
  EXPECT_EQ(days[0].entries[1].kind, (Feed::Kind{Feed::Zone{true, "Morning", DateInterval{kDay - 200, 600}}}));
  EXPECT_EQ(days[0].entries[1].itemID, kA);
  // A task id that does not parse as a UUID leaves the entry without an item, but does not drop
  // it.
  EXPECT_EQ(days[0].entries[2].itemID, std::nullopt);
  EXPECT_EQ(days[0].entries[2].kind, (Feed::Kind{Feed::Zone{false, "Morning", DateInterval{kDay - 200, 600}}}));
  ASSERT_EQ(days[0].notes.size(), 2u);
  // Within a journal day the notes run newest first, unlike in a tally.
  EXPECT_EQ(days[0].notes[0].text, "newer");
  EXPECT_EQ(days[1].date, kDay - 86400);
  // A day with nothing but a day note still appears.
  EXPECT_TRUE(days[1].entries.empty());
  EXPECT_EQ(days[1].notes[0].text, "quiet day");
}

TEST_F(JournalDaysTest, FiltersChooseEntriesOrNotes) {
  // Entry 1 is a comment and matches this filter in Feed::matches, yet the journal leaves it out
  // here.
  const std::vector<Feed::JournalDay> comments = feed.journal(notes, Feed::Filter::comments, zones, kUTC);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_TRUE(comments[0].entries.empty());  // no task comments, only day notes
  EXPECT_EQ(comments[0].notes.size(), 2u);

  // The moves filter drops the notes and the window entries, and with them the day before, which
  // had only a note.
  const std::vector<Feed::JournalDay> moves = feed.journal(notes, Feed::Filter::moves, zones, kUTC);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(entryIDs(moves[0]), std::vector<std::int64_t>{3});
  EXPECT_TRUE(moves[0].notes.empty());
  EXPECT_TRUE(Feed().journal({}, Feed::Filter::all, {}, kUTC).empty());
}

}  // namespace
}  // namespace ovra
