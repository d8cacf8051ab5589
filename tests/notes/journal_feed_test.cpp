/*
 * Checks how a list of journal events is replayed into feed entries, and how those entries are
 * filtered, searched and grouped by day. Events stamps the changes with moments and hands the list
 * to the feed, which follows each task's title and stage to decide whether a change is worth an
 * entry. The tests then compare entry kinds, numbers and titles, or the day groups made from them.
 * Days are counted in UTC, so kDay is exactly a midnight.
 */
#include "notes/journal_feed.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

using Feed = JournalFeed;
using Entry = Feed::Entry;

const UUID kA = *UUID::parse("00000000-0000-4000-8000-00000000000a");
const UUID kB = *UUID::parse("00000000-0000-4000-8000-00000000000b");
const Calendar kUTC(TimeZone::utc());
constexpr Date kDay = 1'700'006'400;  // 2023-11-15T00:00:00Z

// Events written in order, each `step` seconds after the one before.
class Events {
 public:
  explicit Events(Date start = kDay, double step = 60) : at_(start), step_(step) {}
  // The change gets the current moment and only then does the clock advance, so the first event
  // falls on the start itself. A step of 0 puts all events at one moment.
  Events& add(Change change) {
    list_.emplace_back(at_, std::move(change));
    at_ += step_;
    return *this;
  }
  // Sets the moment of the next event only; later ones go on from there by the step. Events
  // already in the list keep their moments.
  Events& at(Date moment) {
    at_ = moment;
    return *this;
  }
  Feed feed() const { return Feed(list_); }
  const std::vector<JournalEvent>& list() const { return list_; }

 private:
  std::vector<JournalEvent> list_;
  Date at_;
  double step_;
};

Change added(const UUID& id, std::string title) { return Change::Added{id, std::move(title), {}, {}}; }
Change moved(const UUID& id, Stage to, std::optional<std::string> reason = {}) {
  return Change::Moved{id, to, std::move(reason)};
}
Change patched(const UUID& id, Change::Values values) { return Change::Patched{id, std::move(values)}; }

std::vector<Feed::Kind> kinds(const Feed& feed) {
  std::vector<Feed::Kind> out;
  for (const Entry& e : feed.entries) out.push_back(e.kind);
  return out;
}

TEST(JournalFeed, ReplaysTasksOnlyWhileTracked) {
  // Changes that alter nothing leave no entry: renaming to the same title, moving to the queue
  // where a new task already is, or a second restore. The 17 events therefore give ten entries.
  const Feed feed = Events()
                        .add(moved(kB, Stage::active))  // never added: nothing
                        .add(added(kA, "Buy milk"))
                        .add(added(kA, "Other"))  // tracked already
                        .add(Change::Renamed{kA, "Buy milk"})
                        .add(Change::Renamed{kA, "Buy oat milk"})
                        .add(moved(kA, Stage::queue))
                        .add(moved(kA, Stage::waiting, "over"))
                        .add(Change::Waiting{kA, "the shop", kDay + 86400})
                        .add(moved(kA, Stage::active))
                        .add(patched(kA, {{"checkAt", JSONValue("2023-11-20")}}))
                        .add(Change::Removed{kA})
                        .add(Change::Commented{kA, "not tracked"})
                        .add(Change::Restored{kA})
                        .add(Change::Restored{kA})
                        .add(moved(kA, Stage::active))  // restored to active: no move
                        .add(Change::Noted{"board note"})
                        .add(Change::LimitsChanged{Limits{2, 1}})
                        .feed();
  // Renamed carries the old title, while the entry itself carries the title after the change. The
  // check date 2023-11-20 becomes its midnight in UTC, which is kDay + 5 * 86400 = 1700438400.
  const std::vector<Feed::Kind> expected = {
      Feed::Added{},
      Feed::Renamed{"Buy milk"},
      Feed::Moved{Stage::queue, Stage::waiting, "over"},
      Feed::Waiting{"the shop", kDay + 86400},
      Feed::Moved{Stage::waiting, Stage::active, std::nullopt},
      Feed::Waiting{"", 1700438400},  // the waiting text went with the move
      Feed::Removed{},
      Feed::Restored{},
      Feed::Noted{"board note"},
      Feed::LimitsChanged{Limits{2, 1}}};
  EXPECT_EQ(kinds(feed), expected);
  // An entry keeps the title of its own moment, so the later rename does not reach back to the
  // first one.
  EXPECT_EQ(feed.entries[0].title, "Buy milk");
  // The title survives removal and comes back with the restored task.
  EXPECT_EQ(feed.entries[7].title, "Buy oat milk");
  // A board note belongs to no task, so it has neither an item nor a title.
  EXPECT_EQ(feed.entries[8].itemID, std::nullopt);
  EXPECT_EQ(feed.entries[8].title, "");
  // Numbers count the entries made, not the events read: here they run from 0 to 9 without gaps,
  // despite the skipped events.
  for (std::size_t i = 0; i < feed.entries.size(); ++i) EXPECT_EQ(feed.entries[i].id, static_cast<std::int64_t>(i));
}

TEST(JournalFeed, APatchReadsTitleNotesWaitingThenOtherKeys) {
  // One patch can give several entries, all at the same moment, so their order must come from
  // fixed rules. The "stage" key gives none, and "alpha" precedes "zeta" although it was written
  // last.
  const Feed feed = Events(kDay, 0)
                        .add(added(kA, "Old"))
                        .add(patched(kA, {{"zeta", JSONValue(1)},
                                          {"title", JSONValue("New")},
                                          {"notes", JSONValue("")},
                                          {"stage", JSONValue("done")},
                                          {"alpha", JSONValue::null()}}))
                        .add(patched(kA, {{"title", JSONValue("New")}, {"waitingFor", JSONValue(5)}}))
                        .feed();
  // Described{true} means the notes were emptied. In the second patch the title is unchanged and
  // gives nothing, while a waiting text that is a number reads as empty.
  const std::vector<Feed::Kind> expected = {Feed::Added{},
                                            Feed::Renamed{"Old"},
                                            Feed::Described{true},
                                            Feed::Changed{"alpha", JSONValue::null()},
                                            Feed::Changed{"zeta", JSONValue(1)},
                                            Feed::Waiting{"", std::nullopt}};
  EXPECT_EQ(kinds(feed), expected);
  // The rename is applied before its entry is made, so even that entry shows the new title.
  for (std::size_t i = 1; i < feed.entries.size(); ++i) EXPECT_EQ(feed.entries[i].title, "New");
}

TEST(JournalFeed, NotesEditsFoldOnlyWhenLessThanTenMinutesApart) {
  // The edits lie at 300, 600 and 900 seconds. First and last are 600 apart yet all fold into one,
  // so the gap counts between neighbouring edits. An edit through a patch folds just like a
  // Described change.
  const Feed folded = Events(kDay, 300)
                          .add(added(kA, "t"))
                          .add(Change::Described{kA, "one"})
                          .add(Change::Described{kA, "two"})
                          .add(patched(kA, {{"notes", JSONValue("three")}}))
                          .feed();
  ASSERT_EQ(folded.entries.size(), 2u);
  EXPECT_EQ(folded.entries[1].id, 3);  // the newest keeps its own number, after a gap
  EXPECT_EQ(folded.entries[1].at, kDay + 900);

  // A gap of exactly 600 seconds no longer folds.
  const Feed apart = Events(kDay, 600).add(added(kA, "t")).add(Change::Described{kA, "1"}).add(Change::Described{kA, ""}).feed();
  EXPECT_EQ(kinds(apart), (std::vector<Feed::Kind>{Feed::Added{}, Feed::Described{false}, Feed::Described{true}}));

  // A comment between two edits of the same task keeps them apart, although they are only 120
  // seconds from each other.
  const Feed interrupted = Events(kDay, 60)
                               .add(added(kA, "t"))
                               .add(Change::Described{kA, "1"})
                               .add(Change::Commented{kA, "c"})
                               .add(Change::Described{kA, "2"})
                               .feed();
  EXPECT_EQ(interrupted.entries.size(), 4u);

  // Edits of different tasks stay separate even when they follow each other directly.
  const Feed otherTask = Events(kDay, 60)
                             .add(added(kA, "a")).add(added(kB, "b"))
                             .add(Change::Described{kA, "1"})
                             .add(Change::Described{kB, "2"})
                             .feed();
  EXPECT_EQ(otherTask.entries.size(), 4u);
}

TEST(JournalFeed, FiltersMatchTheirKinds) {
  const Feed::Kind kindsToTry[] = {Feed::Moved{Stage::queue, Stage::active, {}},
                                   Feed::Moved{Stage::active, Stage::waiting, "over"},
                                   Feed::Waiting{"x", {}},
                                   Feed::Commented{"c"},
                                   Feed::Noted{"n"},
                                   Feed::Added{}};
  // The columns of matches follow the order of kindsToTry. A move counts as over the limit when it
  // carries a reason, and a move into waiting matches the waiting filter as well as the moves
  // filter.
  const struct {
    Feed::Filter filter;
    std::vector<bool> matches;
  } cases[] = {
      {Feed::Filter::all, {true, true, true, true, true, true}},
      {Feed::Filter::moves, {true, true, false, false, false, false}},
      {Feed::Filter::overLimit, {false, true, false, false, false, false}},
      {Feed::Filter::waiting, {false, true, true, false, false, false}},
      {Feed::Filter::comments, {false, false, false, true, true, false}},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(kindsToTry); ++i) {
      EXPECT_EQ(Feed::matches(c.filter, kindsToTry[i]), c.matches[i]) << Feed::rawValue(c.filter) << " " << i;
    }
    // The raw name must lead back to the same filter; the lookup is case-sensitive, so "Moves"
    // finds nothing.
    EXPECT_EQ(Feed::filter(Feed::rawValue(c.filter)), c.filter);
  }
  EXPECT_EQ(Feed::filter("Moves"), std::nullopt);
}

TEST(JournalFeed, SearchTextsAndValues) {
  // Numbers are written as doubles, so a search for a whole number sees "3.0".
  EXPECT_EQ(searchText(JSONValue(3)), "3.0");
  EXPECT_EQ(searchText(JSONValue(0.1)), "0.1");
  EXPECT_EQ(searchText(JSONValue(true)), "true");
  // Array parts are joined by single spaces. Null adds an empty part, which leaves the trailing
  // space, and an object has no text at all.
  EXPECT_EQ(searchText(JSONValue(JSONValue::Array{JSONValue("a b"), JSONValue(2), JSONValue::null()})), "a b 2.0 ");
  EXPECT_EQ(searchText(JSONValue(JSONObject{{"k", JSONValue("v")}})), "");

  EXPECT_EQ((Entry{0, 0, kA, "T", Feed::Renamed{"Old"}}.searchText()), "T Old");
  // A move without a reason still adds an empty part after the title, hence "T " with a space.
  // Added has no detail and gives the bare title.
  EXPECT_EQ((Entry{0, 0, kA, "T", Feed::Moved{Stage::queue, Stage::active, {}}}.searchText()), "T ");
  EXPECT_EQ((Entry{0, 0, {}, "", Feed::Noted{"note"}}.searchText()), "note");
  EXPECT_EQ((Entry{0, 0, kA, "T", Feed::Added{}}.searchText()), "T");
  EXPECT_EQ((Entry{0, 0, kA, "T", Feed::Zone{true, "Gym", {}}}.searchText()), "T Gym");
}

TEST(JournalFeed, DaysFilterSearchAndGroupNewestFirst) {
  // The first four events lie 300 to 120 seconds before midnight. The moment is set again before
  // the last event because add has already moved the clock on by 60 seconds, and the two must
  // share one moment to test the tie.
  const Feed feed = Events(kDay - 300, 60)
                        .add(added(kA, "Call Bank"))                 // day before, 0
                        .add(added(kB, "Walk"))                      // day before, 1
                        .add(patched(kB, {{"tags", JSONValue(JSONValue::Array{JSONValue("red"), JSONValue("big")})}}))
                        .add(patched(kB, {{"meta", JSONValue(JSONObject{{"x", JSONValue("hidden")}})}}))
                        .at(kDay + 10)
                        .add(Change::Commented{kA, "ÄRGER with the bank"})
                        .at(kDay + 10)
                        .add(moved(kA, Stage::active))
                        .feed();
  const auto ids = [](const std::vector<Feed::Day>& days) {
    std::vector<std::vector<std::int64_t>> out;
    for (const Feed::Day& d : days) {
      out.emplace_back();
      for (const Entry& e : d.entries) out.back().push_back(e.id);
    }
    return out;
  };
  using Ids = std::vector<std::vector<std::int64_t>>;
  const std::vector<Feed::Day> all = feed.days(Feed::Filter::all, "", kUTC);
  EXPECT_EQ(ids(all), (Ids{{5, 4}, {3, 2, 1, 0}}));  // equal moments: higher number first
  EXPECT_EQ(all[0].date, kDay);
  EXPECT_EQ(all[1].date, kDay - 86400);
  // The search text is trimmed and compared without regard to case, also beyond ASCII: "ärger"
  // finds "ÄRGER".
  EXPECT_EQ(ids(feed.days(Feed::Filter::all, "  ärger \n", kUTC)), (Ids{{4}}));
  // Entry 5 is a move with no such word of its own; it matches through the title "Call Bank".
  EXPECT_EQ(ids(feed.days(Feed::Filter::all, "BANK", kUTC)), (Ids{{5, 4}, {0}}));
  // Tags match as their joined text, while the word inside the "meta" object cannot be found.
  EXPECT_EQ(ids(feed.days(Feed::Filter::all, "red big", kUTC)), (Ids{{2}}));
  EXPECT_EQ(ids(feed.days(Feed::Filter::all, "hidden", kUTC)), Ids{});
  // A search of spaces only counts as no search, leaving the filter alone to choose.
  EXPECT_EQ(ids(feed.days(Feed::Filter::moves, "   ", kUTC)), (Ids{{5}}));

  EXPECT_EQ(feed.history(kB).size(), 3u);
  // Any moment selects its whole day, and the result carries the midnight as its date. A day
  // without events still comes back, just without entries.
  const Feed::Day today = feed.day(kDay + 5000, kUTC);
  EXPECT_EQ(today.date, kDay);
  EXPECT_EQ(today.entries.size(), 2u);
  EXPECT_EQ(today.entries[0].id, 5);
  EXPECT_TRUE(feed.day(kDay + 3 * 86400, kUTC).entries.empty());
}

}  // namespace
}  // namespace ovra
