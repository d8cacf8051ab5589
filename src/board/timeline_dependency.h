// TimelineDependency: one "waitsFor" edge as the domain sees it: the task
// that waits (the edge's source), the task it waits for (the edge's target)
// and whether that dependency is satisfied (the blocker is live and its
// "stage" value is exactly the text "done").
//
// BlockerMap: waiting task → the identifiers of its unsatisfied blockers,
// each once. Entries keep the order in which their waiting tasks first occur
// among the dependencies, so iterating it is deterministic; find() looks an
// entry up in O(1).
#ifndef OVRA_BOARD_TIMELINE_DEPENDENCY_H_
#define OVRA_BOARD_TIMELINE_DEPENDENCY_H_

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graph/graph_id.h"

namespace ovra {

struct TimelineDependency {
  // The key of the dependency relation.
  static constexpr std::string_view relationKey = "waitsFor";
  // The identifier of a dependency edge made by addDependency:
  // "wait:" + waiting + ">" + blocker.
  static GraphID edgeID(const GraphID& waiting, const GraphID& blocker);

  GraphID id;
  GraphID waiting;
  GraphID blocker;
  bool isSatisfied = false;

  friend bool operator==(const TimelineDependency&, const TimelineDependency&) = default;
};

class BlockerMap {
 public:
  using Entry = std::pair<GraphID, std::vector<GraphID>>;

  // Appends `blocker` to the list of `waiting` (made when missing) unless the
  // list holds it already.
  void add(const GraphID& waiting, const GraphID& blocker);

  // The entries in first-occurrence order of their waiting tasks.
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The blockers of `waiting`, or null when it has no entry.
  const std::vector<GraphID>* find(const GraphID& waiting) const;

  friend bool operator==(const BlockerMap& a, const BlockerMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<GraphID, std::size_t, GraphIDHash> index_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_TIMELINE_DEPENDENCY_H_
