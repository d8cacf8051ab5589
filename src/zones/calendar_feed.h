// The calendar feed of a scope: its dated things as CalendarItems for one
// interval, with colours, spaces and stages, sorted for display.
//
// What a scope shows:
//  - for each board of the scope (OvraGraph::boardsInScope), its task
//    children: an event gives its event item alone; any other task its
//    writable date and date-time fields, its planned block ("_planStart",
//    "_planEnd"; an hour without a usable end) and, while done, a finish mark
//    at the last change that set "stage" to "done"; then the board's notes at
//    their creation;
//  - for each node of spaces(scope), its containment children that are no
//    board of the scope, no board and no schedule: an event its event item,
//    anything else its date fields, under that node as space.
// Times read by the time-value rule (plan_edits.h); an event whose "startAt"
// has no "T" is all-day. An item qualifies when its end (or start) is at or
// after the interval's start and its start at or before the interval's end.
// Colours: the node's own tint, else that of its board, else of its space
// (looked up once per call). Order: start, then title by the canonically
// composed scalars; equal items keep the order they were made in.
//
// Never fails, never writes; a scope that names no node gives nothing. Safe
// from any thread (the shared schema cache guards itself).
#ifndef OVRA_ZONES_CALENDAR_FEED_H_
#define OVRA_ZONES_CALENDAR_FEED_H_

#include <vector>

#include "graph/graph_id.h"
#include "graph/node.h"
#include "platform/calendar.h"
#include "zones/calendar_item.h"

namespace ovra {

class OvraGraph;
class TimeZone;

// The spaces of a scope: for "workspace" its space children; for a board its
// parent space (or none); for any other live node that node itself; nothing
// for an identifier that names no node.
std::vector<Node> spaces(const OvraGraph& graph, const GraphID& inScope);

// The feed of the scope over the interval (both ends inclusive); bare days
// read in `zone`, else in the process's current zone.
std::vector<CalendarItem> calendar(const OvraGraph& graph, const GraphID& scope, const DateInterval& in);
std::vector<CalendarItem> calendar(const OvraGraph& graph, const GraphID& scope, const DateInterval& in,
                                   const TimeZone& zone);

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_FEED_H_
