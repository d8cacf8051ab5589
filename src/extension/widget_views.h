// The board widget's views: one OvraEntry drawn as a view tree for one
// family. Every family shows the tasks in progress with how long they have
// been there and the count against the active limit; medium and large add
// rows whose button finishes their task ("Finish Task"); large adds the head
// of the queue and, once there are cycle times, the time most tasks finish in.
//
// Each view is a small value holding the entry by reference (the entry must
// outlive it) and building its tree in body(); none reads anything but the
// entry. Texts in English are the localization keys themselves.
#ifndef OVRA_EXTENSION_WIDGET_VIEWS_H_
#define OVRA_EXTENSION_WIDGET_VIEWS_H_

#include <cstddef>
#include <string>

#include "board/item.h"
#include "extension/ovra_entry.h"
#include "platform/view_tree.h"
#include "platform/widget_host.h"

namespace ovra {

// The view for the family: small, large, and medium for every other family.
struct OvraWidgetView {
  const OvraEntry& entry;
  WidgetFamily family = WidgetFamily::systemMedium;
  view::View body() const;
};

// The active count against the limit in large digits and the task in
// progress longest.
struct SmallView {
  const OvraEntry& entry;
  view::View body() const;
};

// The header and the first four rows.
struct MediumView {
  const OvraEntry& entry;
  view::View body() const;
};

// The header, the first six rows, the first queueRows tasks of the queue and
// the cycle time.
struct LargeView {
  // The queue's tasks it lists, at most: the most any family shows.
  static constexpr std::size_t queueRows = 4;
  const OvraEntry& entry;
  view::View body() const;
};

// The board name (when the entry has one), the active stage's title and
// "N of M": red above the limit, orange at it, secondary below.
struct LimitHeader {
  const OvraEntry& entry;
  view::View body() const;
};

// One active or waiting task: its age dot, title, a pause image when it
// waits, its age, and a button running "Finish Task" for it.
struct WidgetTaskRow {
  const OvraEntry& entry;
  const Item& item;
  view::View body() const;
};

// The abbreviated one-unit duration of a number of seconds: minutes below an
// hour, hours below a day, else days; never less than one minute ("1m",
// "2h", "3d" in English).
std::string widgetDuration(double seconds);

}  // namespace ovra

#endif  // OVRA_EXTENSION_WIDGET_VIEWS_H_
