// OvraTimelineProvider: turns the shared workspace into entries of the board
// widget. It reads the application group's data folder (the current board,
// space or all boards, with its name when the workspace has more than one
// board) and the rhythm of the shared root; it never writes the workspace
// beyond what opening it does (creating a missing journal, bringing it up to
// the base markup).
//
// No request fails: no data folder or an unreadable graph gives an empty
// board without a name, an unreadable rhythm the standard one. A real entry
// never shows the sample board; only the placeholder, and a preview snapshot
// of a board without tasks, do. Every completion is called once, before the
// call returns.
//
// Each request reads the workspace anew. While the current scope's summary
// holds (summary_road.h) and its open part holds what the widget shows (the
// finished tasks' cycle times, and as many of the queue's first tasks as the
// large family lists), the board shown is that open part, which tells the
// tasks in progress, those first tasks, the queue's length and the cycle
// times as the whole board does: the graph is not read at all.
// Otherwise it is read through the graph cache; building the board replays
// the whole history, so the last board built is kept, process-wide, with the
// folder, the scope and the graph's revision (its number of events and its
// last event) it was built from; a request whose journal has not changed
// since reuses it. The result is the same on every road.
#ifndef OVRA_EXTENSION_OVRA_TIMELINE_PROVIDER_H_
#define OVRA_EXTENSION_OVRA_TIMELINE_PROVIDER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/board.h"
#include "extension/ovra_entry.h"
#include "platform/widget_host.h"

namespace ovra {

struct OvraTimelineProvider {
  // Entries of a timeline: this many, this many seconds apart.
  static constexpr int entryCount = 12;
  static constexpr double entrySpacing = 1800;

  // The sample board, now, no name and the standard rhythm.
  OvraEntry placeholder(const TimelineContext& context) const;
  // The current board now; the sample instead when the context is a preview
  // and the board has no tasks.
  void getSnapshot(const TimelineContext& context,
                   const std::function<void(const OvraEntry&)>& completion) const;
  // Twelve entries of the current board from now on, each with the metrics
  // at its own date, reloaded at the end.
  void getTimeline(const TimelineContext& context,
                   const std::function<void(const Timeline<OvraEntry>&)>& completion) const;

 private:
  // The board the widget shows and its name; the whole board when `whole`.
  // Never fails.
  static std::pair<std::shared_ptr<const Board>, std::optional<std::string>> current(bool whole);
  // Two active tasks, one waiting, one queued, all three days old.
  static Board sample();
};

}  // namespace ovra

#endif  // OVRA_EXTENSION_OVRA_TIMELINE_PROVIDER_H_
