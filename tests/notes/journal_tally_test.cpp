#include "notes/journal_feed.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

using Feed = JournalFeed;
using Entry = Feed::Entry;

const UUID kA = *UUID::parse("00000000-0000-4000-8000-00000000000a");
const Calendar kUTC(TimeZone::utc());
constexpr Date kDay = 1'700'006'400;  // 2023-11-15T00:00:00Z

Entry entry(std::int64_t id, Feed::Kind kind, std::string title = "T", Date at = kDay) {
  return Entry{id, at, kA, std::move(title), std::move(kind)};
}

DayNote note(const std::string& id, const std::string& text, Date createdAt, Date day) {
  return DayNote{GraphID(id), text, createdAt, day, false, 0};
}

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
  const std::vector<DayNote> notes = {note("n2", "later", kDay + 500, kDay), note("n1", "earlier", kDay + 100, kDay),
                                      note("n3", "elsewhere", kDay + 100, kDay - 86400)};
  EXPECT_EQ(feed.tally(kDay + 3600, notes, kUTC), tally({}, 0, 0, 0, 1, {"earlier", "later"}));
  EXPECT_TRUE(feed.tally(kDay + 86400, {}, kUTC).isEmpty());

  const std::map<Date, Feed::Tally> activity = feed.activity(notes, kUTC);
  ASSERT_EQ(activity.size(), 3u);
  EXPECT_EQ(activity.at(kDay), tally({}, 0, 0, 0, 1, {"earlier", "later"}));
  EXPECT_TRUE(activity.at(kDay + 86400).isEmpty());  // board notes only: an empty tally
  EXPECT_EQ(activity.at(kDay - 86400).notes, std::vector<std::string>{"elsewhere"});
}

}  // namespace
}  // namespace ovra
