// Widget host: what a widget provider and its views may ask of the host that
// draws them, for the command-line host that stands in for a desktop's one.
//
// A widget comes in three families; each has a size in points (the picture)
// and a box of terminal cells in the same proportions (a cell is about half
// as wide as it is tall). A provider answers with one entry or a timeline of
// entries and a reload policy; the host draws the entry whose date has come
// and asks again after the last one when the policy is "at end".
#ifndef OVRA_PLATFORM_WIDGET_HOST_H_
#define OVRA_PLATFORM_WIDGET_HOST_H_

#include <optional>
#include <string_view>
#include <vector>

#include "platform/view_render.h"

namespace ovra {

enum class WidgetFamily { systemSmall, systemMedium, systemLarge };

namespace widget_family {

// "small", "medium" or "large".
std::string_view name(WidgetFamily family);
std::optional<WidgetFamily> fromName(std::string_view name);

view::PictureBox pictureBox(WidgetFamily family);
view::TerminalBox terminalBox(WidgetFamily family, bool colour);

}  // namespace widget_family

// What the host tells a provider about the request.
struct TimelineContext {
  WidgetFamily family = WidgetFamily::systemMedium;
  bool isPreview = false;
};

enum class TimelineReloadPolicy { atEnd, never };

template <typename Entry>
struct Timeline {
  std::vector<Entry> entries;
  TimelineReloadPolicy policy = TimelineReloadPolicy::atEnd;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_WIDGET_HOST_H_
