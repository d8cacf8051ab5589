/*
 * Turns one timeline entry into a tree of view values. OvraWidgetView picks the layout by family;
 * the medium and large layouts start with the same LimitHeader and list their tasks as
 * WidgetTaskRow, while the small one shows a count and a single task. Ages and their colours are
 * reckoned at the entry's own date, not at the time of drawing, so entries that share a board
 * still show it growing older.
 */
#include "extension/widget_views.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "board/age_signal.h"
#include "model/stage.h"
#include "extension/task_intents.h"
#include "platform/duration_format.h"
#include "platform/message_format.h"
#include "platform/view_layout.h"

namespace ovra {
namespace {

using view::Colour;
using view::Font;
using view::TextStyle;
using view::View;

constexpr std::string_view kNothingInProgress = "Nothing in progress. Take a task from the queue.";

Font caption(bool semibold = false, bool monospacedDigits = false) {
  return Font{TextStyle::caption, 0, semibold, false, monospacedDigits};
}
Font callout() { return Font{TextStyle::callout}; }

View text(std::string content, Font font, Colour colour = Colour::primary,
          std::optional<int> lineLimit = std::nullopt) {
  // Every entry of a timeline holds its own tree: a title of megabytes is
  // held only as far as a box can show it.
  if (std::optional<std::string> shown = view::shownPrefix(content)) content = std::move(*shown);
  return View{view::Text{std::move(content), font, colour, lineLimit}};
}
View spacer(double minLength = 0) { return View{view::Spacer{minLength}}; }

// The board's own title of a stage, else the fallback.
std::string stageTitle(const OvraEntry& entry, Stage stage, std::string_view fallback) {
  return entry.board().schema().stageTitle(stage).value_or(std::string(fallback));
}

// A task without an age counts as 0 seconds, which widgetDuration then shows as one minute.
double ageOf(const OvraEntry& entry, const Item& item) { return item.age(entry.date).value_or(0); }

// Usual and unknown ages share the quiet colour, so a missing age never looks like a warning. The
// return after the switch covers a value outside the named bands.
Colour ageColour(const OvraEntry& entry, const Item& item) {
  switch (AgeSignal::band(item, entry.date, entry.rhythm)) {
    case AgeBand::attention: return Colour::yellow;
    case AgeBand::late: return Colour::red;
    case AgeBand::usual:
    case AgeBand::unknown: return Colour::secondary;
  }
  return Colour::secondary;
}

// The active tasks, then the waiting ones, each longest in the stage first.
std::vector<Item> rows(const Board& board) {
  // The order decides what is cut, since the layouts show a prefix of this list. With three active
  // and four waiting tasks, the medium layout's four rows hold the three active ones and the first
  // waiting one.
  std::vector<Item> all = board.items(Stage::active);
  std::vector<Item> waiting = board.items(Stage::waiting);
  all.insert(all.end(), std::make_move_iterator(waiting.begin()),
             std::make_move_iterator(waiting.end()));
  return all;
}

void addRows(std::vector<View>& children, const OvraEntry& entry, const std::vector<Item>& all,
             std::size_t limit) {
  for (std::size_t i = 0; i < std::min(limit, all.size()); ++i)
    children.push_back(WidgetTaskRow{entry, all[i]}.body());
}

}  // namespace

// The unit follows the raw length: 1800 seconds is given in minutes, 5400 in hours, and exactly
// 86400 already in days. Anything under a minute, zero and negative values included, is raised to
// 60 seconds before formatting.
std::string widgetDuration(double seconds) {
  const DurationUnit unit = seconds < 3600    ? DurationUnit::minute
                            : seconds < 86400 ? DurationUnit::hour
                                              : DurationUnit::day;
  return formatDuration(std::max(60.0, seconds), unit);
}

View OvraWidgetView::body() const {
  switch (family) {
    case WidgetFamily::systemSmall: return SmallView{entry}.body();
    case WidgetFamily::systemLarge: return LargeView{entry}.body();
    case WidgetFamily::systemMedium: break;
  }
  return MediumView{entry}.body();
}

View SmallView::body() const {
  const Board& board = entry.board();
  const std::int64_t count = board.count(Stage::active);
  const std::int64_t limit = board.limits.active;
  view::VStack stack{view::HorizontalAlignment::leading, 4, true, {}};
  stack.children.push_back(
      text(stageTitle(entry, Stage::active, "In Progress"), caption(true), Colour::secondary));
  // Red means over the limit, not at it: with a limit of 3, a count of 3 keeps the primary colour
  // and 4 turns red.
  stack.children.push_back(text(std::to_string(count) + "/" + std::to_string(limit),
                                Font{TextStyle::custom, 40, true, true, true},
                                limit < count ? Colour::red : Colour::primary));
  stack.children.push_back(spacer());
  const std::vector<Item> inProgress = board.inProgress();
  if (!inProgress.empty()) {
    const Item& first = inProgress.front();
    stack.children.push_back(View{view::HStack{
        view::VerticalAlignment::center,
        4,
        {View{view::Circle{6, ageColour(entry, first)}},
         text(widgetDuration(ageOf(entry, first)), caption(false, true), Colour::secondary)}}});
    stack.children.push_back(text(first.title(), caption(), Colour::primary, 2));
  } else {
    stack.children.push_back(text("Nothing in progress", caption(), Colour::secondary));
  }
  return View{std::move(stack)};
}

View MediumView::body() const {
  view::VStack stack{view::HorizontalAlignment::leading, 6, false, {}};
  stack.children.push_back(LimitHeader{entry}.body());
  const std::vector<Item> all = rows(entry.board());
  // Waiting tasks are rows too, so the message appears only when no task is active and none is
  // waiting.
  if (all.empty()) {
    stack.children.push_back(spacer());
    stack.children.push_back(text(std::string(kNothingInProgress), callout(), Colour::secondary));
    stack.children.push_back(spacer());
  } else {
    addRows(stack.children, entry, all, 4);
    stack.children.push_back(spacer());
  }
  return View{std::move(stack)};
}

View LargeView::body() const {
  const Board& board = entry.board();
  view::VStack stack{view::HorizontalAlignment::leading, 6, false, {}};
  stack.children.push_back(LimitHeader{entry}.body());
  const std::vector<Item> all = rows(board);
  if (all.empty())
    stack.children.push_back(text(std::string(kNothingInProgress), callout(), Colour::secondary));
  addRows(stack.children, entry, all, 6);
  stack.children.push_back(View{view::Divider{2}});
  stack.children.push_back(View{view::HStack{
      view::VerticalAlignment::center,
      8,
      {text(stageTitle(entry, Stage::queue, "Queue"), caption(true), Colour::secondary), spacer(),
       text(formatMessage("%lld", {board.count(Stage::queue)}), caption(false, true),
            Colour::secondary)}}});
  // The count above is the length of the whole queue, while this list stops at queueRows. The
  // timeline provider asks a summary for that same number of queue tasks before using it, so
  // listing more here without raising the constant could leave rows out.
  for (const Item& item : board.items(Stage::queue, queueRows))
    stack.children.push_back(text(item.title(), callout(), Colour::primary, 1));
  // Without cycle times the line is left out altogether, rather than shown with a zero.
  if (const auto& cycleTimes = entry.metrics.cycleTimes()) {
    stack.children.push_back(
        text(formatMessage("Most tasks finish within %@", {widgetDuration(cycleTimes->p85)}),
             caption(), Colour::secondary));
  }
  stack.children.push_back(spacer());
  return View{std::move(stack)};
}

View LimitHeader::body() const {
  const Board& board = entry.board();
  const std::int64_t count = board.count(Stage::active);
  const std::int64_t limit = board.limits.active;
  view::HStack stack{view::VerticalAlignment::firstTextBaseline, 8, {}};
  if (entry.boardName)
    stack.children.push_back(text(*entry.boardName, caption(true), Colour::primary, 1));
  stack.children.push_back(
      text(stageTitle(entry, Stage::active, "In Progress"), caption(true), Colour::secondary));
  stack.children.push_back(spacer());
  // Three states, unlike the small layout's two: with a limit of 3, a count of 2 is secondary, 3
  // is orange and 4 is red.
  const Colour colour = limit < count   ? Colour::red
                        : count < limit ? Colour::secondary
                                        : Colour::orange;
  stack.children.push_back(
      text(formatMessage("%lld of %lld", {count, limit}), caption(true, true), colour));
  return View{std::move(stack)};
}

View WidgetTaskRow::body() const {
  view::HStack stack{view::VerticalAlignment::center, 6, {}};
  stack.children.push_back(View{view::Circle{7, ageColour(entry, item)}});
  stack.children.push_back(text(item.title(), callout(), Colour::primary, 1));
  stack.children.push_back(spacer(4));
  // Active and waiting tasks stand in one list, and this image is what marks a waiting one.
  if (item.stage == Stage::waiting)
    stack.children.push_back(View{view::Image{"pause.circle", caption(), Colour::secondary}});
  stack.children.push_back(
      text(widgetDuration(ageOf(entry, item)), caption(false, true), Colour::secondary));
  // The intent is built here to get the identifier in the text form its perform() parses back. The
  // parameter's key has to match the name the intent host expects for that field.
  const FinishTaskIntent finish(item.id);
  stack.children.push_back(View{view::Button{
      view::Action{std::string(FinishTaskIntent::title), {{"taskID", finish.taskID}}},
      "checkmark.circle", Colour::tint}});
  return View{std::move(stack)};
}

}  // namespace ovra
