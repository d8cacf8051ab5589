/*
 * Builds the text identifiers of dependency edges and gathers blockers per waiting task, using a
 * hash index into an ordered vector.
 */
#include "board/timeline_dependency.h"

#include <algorithm>
#include <string>

namespace ovra {

GraphID TimelineDependency::edgeID(const GraphID& waiting, const GraphID& blocker) {
  std::string id = "wait:";
  id += waiting.rawValue();
  id += '>';
  id += blocker.rawValue();
  return GraphID(std::move(id));
}

void BlockerMap::add(const GraphID& waiting, const GraphID& blocker) {
  // The current size is the position a new entry will take; a known task keeps its old one.
  // Positions stay right because entries are only appended.
  auto [it, inserted] = index_.try_emplace(waiting, entries_.size());
  if (inserted) {
    entries_.emplace_back(waiting, std::vector<GraphID>{blocker});
    return;
  }
  std::vector<GraphID>& list = entries_[it->second].second;
  if (std::find(list.begin(), list.end(), blocker) == list.end()) list.push_back(blocker);
}

const std::vector<GraphID>* BlockerMap::find(const GraphID& waiting) const {
  auto it = index_.find(waiting);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

}  // namespace ovra
