// The widget views as view trees: what each family shows of an entry, in
// which style and colour, and what its buttons do.
#include <unicode/locid.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board_test_support.h"
#include "extension/ovra_entry.h"
#include "extension/widget_views.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

using board_test::uid;
using view::Colour;
using view::View;

// A fixed present makes the ages exact and independent of the clock.
constexpr Date kNow = 1.8e9;
constexpr double kHour = 3600, kDay = 86400;

// A board built by replaying events; tasks are numbered, started `age`
// seconds before kNow.
class BoardBuilder {
 public:
  BoardBuilder& queued(std::uint8_t n, const std::string& title) {
    // Creation lies 400 days back, before the stage changes in these tests, and the number adds
    // that many seconds. Tasks 10 and 11 are thus created one second apart and queue in the order
    // of their numbers.
    board_.apply(JournalEvent(kNow - 400 * kDay + n, board_test::added(n, title)));
    return *this;
  }
  // The age is how long ago the task entered the stage, not how long it has existed. The task is
  // created here too, so a number is used once per board.
  BoardBuilder& in(Stage stage, std::uint8_t n, const std::string& title, double age) {
    queued(n, title);
    board_.apply(JournalEvent(kNow - age, board_test::moved(n, stage)));
    return *this;
  }
  // The start must lie further back than the finish. The cycle time is their difference: started
  // three days ago and finished one day ago gives two days.
  BoardBuilder& finished(std::uint8_t n, double startedAgo, double finishedAgo) {
    in(Stage::active, n, "done " + std::to_string(n), startedAgo);
    board_.apply(JournalEvent(kNow - finishedAgo, board_test::moved(n, Stage::done)));
    return *this;
  }
  BoardBuilder& limit(std::int64_t active) {
    // The limit is set on the board directly and takes no event, so it may be called at any point
    // before the entry is made.
    board_.limits.active = active;
    return *this;
  }
  OvraEntry entry(std::optional<std::string> name = std::nullopt) const {
    const Calendar calendar(TimeZone::utc());
    // The entry gets its own copy of the board, so the builder can go on adding tasks without
    // changing entries already made. The UTC calendar keeps the metrics the same in every time
    // zone.
    return OvraEntry(kNow, std::make_shared<const Board>(board_), FlowMetrics(board_, kNow, calendar),
                     std::move(name), Rhythm::standard());
  }

 private:
  Board board_;
};

// The first text in the tree with that content; null when none.
const view::Text* findText(const View& view, const std::string& content) {
  // The search goes depth first and needs the whole content to match. The result points into the
  // tree, so the tree must be kept in a variable for as long as the text is used.
  if (const auto* text = std::get_if<view::Text>(&view.body)) {
    return text->content == content ? text : nullptr;
  }
  const std::vector<View>* children = nullptr;
  if (const auto* stack = std::get_if<view::VStack>(&view.body)) children = &stack->children;
  if (const auto* stack = std::get_if<view::HStack>(&view.body)) children = &stack->children;
  // A view that is neither a text nor a stack has no children to search here.
  if (children == nullptr) return nullptr;
  for (const View& child : *children)
    if (const view::Text* found = findText(child, content)) return found;
  return nullptr;
}

const std::vector<View>& children(const View& view) {
  if (const auto* stack = std::get_if<view::VStack>(&view.body)) return stack->children;
  // The view must be a stack of either kind; std::get throws for anything else, so callers check
  // first or know the shape.
  return std::get<view::HStack>(view.body).children;
}

template <typename T>
std::vector<T> all(const View& view) {
  // Matches are copied in drawing order, a view before its descendants, so the list stays valid
  // after the tree is gone.
  std::vector<T> found;
  if (const auto* item = std::get_if<T>(&view.body)) found.push_back(*item);
  // This check keeps children from being called on a leaf, where it would throw.
  if (std::holds_alternative<view::VStack>(view.body) || std::holds_alternative<view::HStack>(view.body))
    for (const View& child : children(view))
      for (T& item : all<T>(child)) found.push_back(std::move(item));
  return found;
}

// The task identifiers the buttons of a tree finish, in drawing order.
std::vector<std::string> finishedIDs(const View& view) {
  std::vector<std::string> ids;
  for (const view::Action& action : view::actions(view)) {
    // The helper suits trees whose buttons all finish tasks: another intent, or a different number
    // of parameters, fails the test.
    EXPECT_EQ(action.intent, "Finish Task");
    EXPECT_EQ(action.parameters.size(), 1u);
    // With no parameter at all, at() throws instead of reading past the end.
    ids.push_back(action.parameters.at(0).second);
  }
  return ids;
}

class WidgetViews : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    // The expected texts are English, and ICU's default locale holds for the whole process, so it
    // is set before each test instead of being taken from the machine.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
};

TEST_F(WidgetViews, HeaderCountIsRedAboveOrangeAtSecondaryBelowTheLimit) {
  struct Case {
    int active;
    const char* text;
    Colour colour;
  };
  for (const Case& c : {Case{4, "4 of 3", Colour::red}, Case{3, "3 of 3", Colour::orange},
                        Case{2, "2 of 3", Colour::secondary}, Case{0, "0 of 3", Colour::secondary}}) {
    BoardBuilder builder;
    for (int i = 0; i < c.active; ++i) builder.in(Stage::active, std::uint8_t(i + 1), "t", kHour);
    // If waiting tasks counted, the case with two active would read "3 of 3" and turn orange.
    builder.in(Stage::waiting, 9, "waits", kHour);  // waiting tasks never count
    const OvraEntry entry = builder.limit(3).entry();
    const View header = LimitHeader{entry}.body();
    const view::Text* count = findText(header, c.text);
    // The pointer is null when the text is missing, so the test must stop before reading its
    // colour.
    ASSERT_NE(count, nullptr) << c.text;
    EXPECT_EQ(count->colour, c.colour) << c.text;
    EXPECT_TRUE(count->font.semibold && count->font.monospacedDigits);
    EXPECT_EQ(count->font.style, view::TextStyle::caption);
    const view::Text* title = findText(header, "In Progress");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->colour, Colour::secondary);
  }
}

TEST_F(WidgetViews, SmallCountIsRedOnlyAboveTheLimit) {
  // At exactly three of three this count keeps the primary colour, where the header already turns
  // orange.
  for (const auto& [active, text, colour] :
       {std::tuple{4, "4/3", Colour::red}, std::tuple{3, "3/3", Colour::primary}}) {
    BoardBuilder builder;
    for (int i = 0; i < active; ++i) builder.in(Stage::active, std::uint8_t(i + 1), "t", kHour);
    const OvraEntry entry = builder.limit(3).entry();
    const View small = SmallView{entry}.body();
    const view::Text* count = findText(small, text);
    ASSERT_NE(count, nullptr) << text;
    EXPECT_EQ(count->colour, colour);
    EXPECT_EQ(count->font, (view::Font{view::TextStyle::custom, 40, true, true, true}));
    EXPECT_TRUE(std::get<view::VStack>(small.body).fill);
  }
}

TEST_F(WidgetViews, SmallShowsTheFirstTaskInProgressByStartEvenWhenItWaits) {
  // The waiting task started before both active ones, so it is the one shown, yet the count stays
  // at two because it includes active tasks alone.
  const OvraEntry entry = BoardBuilder()
                              .in(Stage::active, 1, "Newer active", 2 * kHour)
                              .in(Stage::waiting, 2, "Oldest, waiting", 3 * kDay)
                              .in(Stage::active, 3, "Middle active", 5 * kHour)
                              .entry();
  const View small = SmallView{entry}.body();
  EXPECT_EQ(view::texts(small),
            (std::vector<std::string>{"In Progress", "2/3", "3d", "Oldest, waiting"}));
  EXPECT_EQ(findText(small, "Oldest, waiting")->lineLimit, 2);
  // Three days reach the standard rhythm's attention threshold.
  EXPECT_EQ(all<view::Circle>(small), (std::vector<view::Circle>{{6, Colour::yellow}}));
  // The small view offers no finish button.
  EXPECT_TRUE(view::actions(small).empty());

  // A queued task is not in progress, so this board shows the empty text although it holds a task.
  const OvraEntry empty = BoardBuilder().queued(1, "Later").entry();
  const View nothing = SmallView{empty}.body();
  EXPECT_EQ(view::texts(nothing), (std::vector<std::string>{"In Progress", "0/3", "Nothing in progress"}));
  EXPECT_EQ(findText(nothing, "Nothing in progress")->colour, Colour::secondary);
}

// Every entry of a timeline holds a tree: a title of megabytes is held as the
// 4096 characters any box could show and the ellipsis, in every family.
TEST_F(WidgetViews, AHugeTitleIsHeldOnlyAsFarAsABoxCanShowIt) {
  const std::string huge(3'000'000, 'x');
  // The title is used once in progress and once in the queue, so the large view has to shorten it
  // in both places.
  const OvraEntry entry = BoardBuilder().in(Stage::active, 1, huge, kHour).queued(2, huge).entry();
  for (const View& tree : {SmallView{entry}.body(), MediumView{entry}.body(), LargeView{entry}.body()}) {
    // Without this flag the loop would pass on a tree that shows no such title at all.
    bool shown = false;
    for (const std::string& text : view::texts(tree)) {
      if (!text.starts_with("xxx")) continue;
      EXPECT_EQ(text, std::string(4096, 'x') + "…");
      shown = true;
    }
    EXPECT_TRUE(shown);
  }
}

TEST_F(WidgetViews, MediumShowsFourRowsActiveFirstLongestInStageFirst) {
  BoardBuilder builder;
  // Task i started i hours ago, so the higher number has been active longer.
  for (int i = 1; i <= 5; ++i) builder.in(Stage::active, std::uint8_t(i), "active " + std::to_string(i), i * kHour);
  // Task 6 has waited ten days, longer than any active task has run, and still comes after them:
  // the stage is compared before the age.
  builder.in(Stage::waiting, 6, "waiting 6", 10 * kDay).in(Stage::waiting, 7, "waiting 7", kDay);
  const OvraEntry entry = builder.limit(3).entry();
  const View medium = MediumView{entry}.body();
  // Active 5 has been there longest, so it leads.
  EXPECT_EQ(finishedIDs(medium), (std::vector<std::string>{uid(5).uuidString(), uid(4).uuidString(),
                                                            uid(3).uuidString(), uid(2).uuidString()}));
  EXPECT_TRUE(all<view::Image>(medium).empty()) << "no waiting row is shown";
  // The count covers all five active tasks although there is room for four rows.
  EXPECT_EQ(findText(medium, "5 of 3")->colour, Colour::red);

  const View large = LargeView{entry}.body();
  // Six rows fit here: the five active tasks and then task 6, which has waited longer than task 7.
  // Task 7 is left out.
  EXPECT_EQ(finishedIDs(large),
            (std::vector<std::string>{uid(5).uuidString(), uid(4).uuidString(), uid(3).uuidString(),
                                      uid(2).uuidString(), uid(1).uuidString(), uid(6).uuidString()}));
  // The pause image marks a waiting row, and one such row is shown.
  EXPECT_EQ(all<view::Image>(large).size(), 1u);
}

TEST_F(WidgetViews, RowsShowAgeDotPauseImageAgeAndFinishButton) {
  const OvraEntry entry = BoardBuilder()
                              .in(Stage::active, 1, "Recent", 30)
                              .in(Stage::waiting, 2, "Hours", 2 * kHour)
                              .in(Stage::active, 3, "Late", 8 * kDay)
                              .entry();
  const Board& board = entry.board();
  // The row is built straight from the item, without the ordering or the row limit of the larger
  // views. A number not on the board throws in at().
  const auto row = [&](std::uint8_t n) { return WidgetTaskRow{entry, board.items().at(uid(n))}.body(); };

  const View recent = row(1);
  // Thirty seconds are shown as a whole minute, the smallest age there is.
  EXPECT_EQ(view::texts(recent), (std::vector<std::string>{"Recent", "1m"}));
  EXPECT_EQ(all<view::Circle>(recent), (std::vector<view::Circle>{{7, Colour::secondary}}));
  EXPECT_TRUE(all<view::Image>(recent).empty());
  EXPECT_EQ(all<view::Button>(recent),
            (std::vector<view::Button>{{view::Action{"Finish Task", {{"taskID", uid(1).uuidString()}}},
                                        "checkmark.circle",
                                        Colour::tint}}));
  EXPECT_EQ(findText(recent, "Recent")->lineLimit, 1);
  EXPECT_EQ(std::get<view::HStack>(recent.body).spacing, 6);

  const View waiting = row(2);
  EXPECT_EQ(view::texts(waiting), (std::vector<std::string>{"Hours", "2h"}));
  // A waiting row differs from an active one by this image; its age and dot are drawn the same
  // way.
  EXPECT_EQ(all<view::Image>(waiting),
            (std::vector<view::Image>{{"pause.circle", view::Font{view::TextStyle::caption}, Colour::secondary}}));

  const View late = row(3);
  EXPECT_EQ(view::texts(late), (std::vector<std::string>{"Late", "8d"}));
  // Eight days give a red dot, where three days gave a yellow one in the small view.
  EXPECT_EQ(all<view::Circle>(late), (std::vector<view::Circle>{{7, Colour::red}}));
}

TEST_F(WidgetViews, ARowWithoutAStartTimeIsAMinuteOldWithTheSecondaryDot) {
  const OvraEntry entry = BoardBuilder().in(Stage::active, 1, "Imported", 8 * kDay).entry();
  Item item = entry.board().items().at(uid(1));
  // Replayed moves give a started task its time, so it is removed from a copy of the item; the
  // board in the entry stays as it was.
  item.startedAt.reset();
  const View row = WidgetTaskRow{entry, item}.body();
  // The move was eight days ago, yet the row says one minute: without a start time no other date
  // takes its place.
  EXPECT_EQ(view::texts(row), (std::vector<std::string>{"Imported", "1m"}));
  EXPECT_EQ(all<view::Circle>(row), (std::vector<view::Circle>{{7, Colour::secondary}}));
}

TEST_F(WidgetViews, DurationsUseOneUnitAndAtLeastAMinute) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Units are cut off, not rounded: 59 minutes and 59 seconds stay "59m", and one second short of
  // a day is "23h". Days are the largest unit, so forty of them stay "40d".
  for (const Case& c : {Case{0, "1m"}, Case{30, "1m"}, Case{59 * 60 + 59, "59m"}, Case{kHour, "1h"},
                        Case{2 * kHour, "2h"}, Case{kDay - 1, "23h"}, Case{kDay, "1d"}, Case{3 * kDay, "3d"},
                        Case{40 * kDay, "40d"}})
    EXPECT_EQ(widgetDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(WidgetViews, LargeShowsQueueHeadAndCycleTimeOnlyWithPercentiles) {
  BoardBuilder builder;
  builder.in(Stage::active, 1, "Working", kHour);
  // Six tasks are queued but four are listed, while the number beside the heading still gives all
  // six.
  for (int i = 0; i < 6; ++i) builder.queued(std::uint8_t(10 + i), "queue " + std::to_string(i));
  const View without = LargeView{builder.entry()}.body();
  EXPECT_EQ(view::texts(without),
            (std::vector<std::string>{"In Progress", "1 of 3", "Working", "1h", "Queue", "6", "queue 0",
                                      "queue 1", "queue 2", "queue 3"}));
  EXPECT_EQ(all<view::Divider>(without), (std::vector<view::Divider>{{2}}));

  // Cycle times of two days and one: the 85th percentile (nearest rank) is
  // the longer, the median the shorter.
  builder.finished(30, 3 * kDay, kDay).finished(31, 2 * kDay, kDay);
  const OvraEntry entry = builder.entry();
  // The line is drawn only when percentiles exist, so this confirms the setup before the text is
  // checked.
  ASSERT_TRUE(entry.metrics.cycleTimes().has_value());
  const View with = LargeView{entry}.body();
  const std::vector<std::string> texts = view::texts(with);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Most tasks finish within 2d");
  // The text was taken from this same tree, so the search cannot come back null.
  EXPECT_EQ(findText(with, texts.back())->colour, Colour::secondary);
}

TEST_F(WidgetViews, EmptyBoardsSayNothingIsInProgress) {
  const OvraEntry entry = BoardBuilder().entry();
  // The two larger views add a hint to the sentence; the small one has the short form.
  const std::string nothing = "Nothing in progress. Take a task from the queue.";
  EXPECT_EQ(view::texts(MediumView{entry}.body()), (std::vector<std::string>{"In Progress", "0 of 3", nothing}));
  // The queue heading stays with a zero, and with nothing finished there is no cycle time line.
  EXPECT_EQ(view::texts(LargeView{entry}.body()),
            (std::vector<std::string>{"In Progress", "0 of 3", nothing, "Queue", "0"}));
}

TEST_F(WidgetViews, TheBoardNameLeadsTheHeaderOnlyWhenTheEntryHasOne) {
  const BoardBuilder builder;
  // No limit is set on this builder, so the 3 is the board's own default.
  EXPECT_EQ(view::texts(LimitHeader{builder.entry("Garden")}.body()),
            (std::vector<std::string>{"Garden", "In Progress", "0 of 3"}));
  EXPECT_EQ(view::texts(LimitHeader{builder.entry()}.body()),
            (std::vector<std::string>{"In Progress", "0 of 3"}));
}

TEST_F(WidgetViews, TheFamilyChoosesTheView) {
  const OvraEntry entry = BoardBuilder().in(Stage::active, 1, "One", kHour).entry();
  // Whole trees are compared, so a difference in any text, colour or button shows. Both sides draw
  // the same entry and therefore the same ages.
  EXPECT_EQ((OvraWidgetView{entry, WidgetFamily::systemSmall}.body()), (SmallView{entry}.body()));
  EXPECT_EQ((OvraWidgetView{entry, WidgetFamily::systemMedium}.body()), (MediumView{entry}.body()));
  EXPECT_EQ((OvraWidgetView{entry, WidgetFamily::systemLarge}.body()), (LargeView{entry}.body()));
}

}  // namespace
}  // namespace ovra
