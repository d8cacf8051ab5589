/*
 * Holds the host's side of widgets: family sizes, the choice of timeline entry and next wake-up,
 * the system version, and lookup of loaded declarations by kind. The timeline step is computed
 * from its arguments alone, so a caller runs it again with a new time at each wake-up.
 */
#include "platform/widget_host.h"

#include <algorithm>
#include <charconv>

namespace ovra::widget_family {

namespace {

struct Dimensions {
  double width;   // points
  double height;  // points
  int columns;    // terminal cells, border included
  int rows;
};

// The desktop widget sizes; a terminal cell stands for about 8 x 17 points.
Dimensions dimensionsOf(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall: return {170, 170, 21, 10};
    case WidgetFamily::systemMedium: return {364, 170, 45, 10};
    case WidgetFamily::systemLarge: return {364, 382, 45, 22};
  }
  // Reached only by a value outside the enumerators, which is sized as medium, matching the
  // fallback in name().
  return {364, 170, 45, 10};
}

}  // namespace

std::string_view name(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall: return "small";
    case WidgetFamily::systemMedium: return "medium";
    case WidgetFamily::systemLarge: return "large";
  }
  return "medium";
}

std::optional<WidgetFamily> fromName(std::string_view text) {
  // Matches the exact spellings from name(); a new family must join this list to be found.
  for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge})
    if (name(family) == text) return family;
  return std::nullopt;
}

view::PictureBox pictureBox(WidgetFamily family) {
  const Dimensions d = dimensionsOf(family);
  return {d.width, d.height, 2};
}

view::TerminalBox terminalBox(WidgetFamily family, bool colour) {
  const Dimensions d = dimensionsOf(family);
  return {d.columns, d.rows, colour};
}

}  // namespace ovra::widget_family

namespace ovra {

// With dates 10, 20, 30 and now 20, `entry` becomes 1 and `wake` 30, and under "at end" `reload`
// is set because 30 is the last date. For empty `dates`, `entry` stays 0 and is no valid index.
TimelineStep timelineStep(const std::vector<Date>& dates, TimelineReloadPolicy policy, Date now) {
  TimelineStep step;
  while (step.entry + 1 < dates.size() && dates[step.entry + 1] <= now) ++step.entry;
  const bool atEnd = policy == TimelineReloadPolicy::atEnd;
  if (step.entry + 1 < dates.size()) {
    step.wake = dates[step.entry + 1];
    step.reload = atEnd && step.entry + 2 == dates.size();
  } else if (atEnd) {
    // A single entry still to come, 50 at now 10, wakes at 50; one already past wakes now.
    step.wake = dates.empty() ? now : std::max(now, dates.back());
    step.reload = true;
  }
  return step;
}

namespace {

std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: from_chars stops at the "a" of "26a", and reads "-1" but the
  // sign test rejects it.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
    return std::nullopt;
  return value;
}

}  // namespace

SystemVersion SystemVersion::current(const EnvironmentLookup& lookup) {
  const SystemVersion standard{26, 0};
  const std::optional<std::string> text = lookup(std::string(variable));
  if (!text) return standard;
  const std::string_view whole(*text);
  const std::size_t dot = whole.find('.');
  const std::optional<int> major = wholeNumber(whole.substr(0, dot));
  // "26" means minor 0, but "26." and "26.1.2" fail to parse and give the standard version as a
  // whole.
  const std::optional<int> minor =
      dot == std::string_view::npos ? std::optional<int>(0) : wholeNumber(whole.substr(dot + 1));
  if (!major || !minor) return standard;
  return {*major, *minor};
}

// The pointer leads into the loaded body, so a later load() invalidates it. The first of two equal
// kinds wins.
const WidgetConfiguration* WidgetHost::widget(std::string_view kind) const {
  for (const WidgetConfiguration& configuration : body_.widgets)
    if (configuration.kind == kind) return &configuration;
  return nullptr;
}

const ControlConfiguration* WidgetHost::control(std::string_view kind) const {
  for (const ControlConfiguration& configuration : body_.controls)
    if (configuration.kind == kind) return &configuration;
  return nullptr;
}

}  // namespace ovra
