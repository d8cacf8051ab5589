#include "platform/widget_host.h"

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
