// The window facts of tasks: read through a process-wide cache per graph
// revision, and planned one fact at a time.
//
// zoneFacts reads a task's facts (see ZoneFact for the stored form) once per
// graph revision and reading zone: the revision's ZoneFactMap is stored in the
// cache at the first request, empty, and fills task by task. The cache's lock
// and a map's lock are never held together, and parsing runs with no lock held
// (two threads asking for one task at once may both parse; the later store
// replaces the earlier with equal content). A caller still holding an older
// graph value keeps getting that revision's facts.
//
// The planners return at most one node patch of "_zone@<key>", where key is
// the instance's home day key, also for an instance that was moved. None
// checks that the task is bound or that the key names an occurrence: what a
// fact that matches no occurrence means is the instance builder's business.
// A moment whose text would not read back (momentText: not finite, outside
// the years 1 ... 9999) is never written: the planner plans nothing then.
// Nothing here throws.
#ifndef OVRA_ZONES_ZONE_FACTS_H_
#define OVRA_ZONES_ZONE_FACTS_H_

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/date.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "zones/revision_cache.h"
#include "zones/zone_fact.h"

namespace ovra {

class Calendar;
class OvraGraph;
class TimeZone;

// A task's facts by day key.
using ZoneFacts = std::map<std::string, ZoneFact>;

// The facts of one graph revision, filled task by task; shared by every
// caller of that revision. Its lock guards its dictionary only.
class ZoneFactMap {
 public:
  std::optional<ZoneFacts> facts(const GraphID& task) const;
  void store(const GraphID& task, ZoneFacts facts);

 private:
  mutable std::mutex lock_;
  std::unordered_map<GraphID, ZoneFacts, GraphIDHash> facts_;
};

// The process-wide cache of fact maps: two revisions, keyed by the identifier
// of the zone that bare days were read in.
RevisionCache<std::shared_ptr<ZoneFactMap>>& zoneFactCache();

// The task's facts: every "_zone@" value of a live task that reads as a fact,
// under the rest of its key (not checked); empty for a missing task. Bare
// days read in `zone`, else in the process's current zone.
ZoneFacts zoneFacts(const OvraGraph& graph, const GraphID& task);
ZoneFacts zoneFacts(const OvraGraph& graph, const GraphID& task, const TimeZone& zone);

// The patch that stores the fact under the key (no fact: null, which deletes
// it); nothing for a task that is not a live node, or for a fact holding a
// moment without a readable text.
std::vector<GraphChange> setZoneFact(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                     const std::optional<ZoneFact>& fact);

// Done at `at`, keeping the day, start and end of the fact it replaces (a
// moved instance stays on its day, a pinned one keeps its stretch).
std::vector<GraphChange> completeInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                          Date at);
// Skipped at `at`, with no day, start or end: an earlier move or pin is dropped.
std::vector<GraphChange> skipInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                      Date at);
// Moved at `at` to the day that holds `to` in the calendar (its time of day
// is not kept); nothing when `to` has no readable moment text either, as
// such a moment names no day the key could be read back as.
std::vector<GraphChange> moveInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                      Date to, Date at, const Calendar& calendar);
// Pinned at `at` to start...end, its day the day of the start in the
// calendar; nothing when end is not later than start.
std::vector<GraphChange> pinInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                     Date start, Date end, Date at, const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_FACTS_H_
