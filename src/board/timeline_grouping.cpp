/*
 * Maps each timeline grouping to its raw text, node role and relation key, and reads the raw text
 * back. The raw text doubles as the relation key, so renaming it also changes which relation is
 * looked up.
 */
#include "board/timeline_grouping.h"

#include "model/role.h"

namespace ovra::timelineGrouping {

std::string_view rawValue(TimelineGrouping grouping) {
  switch (grouping) {
    case TimelineGrouping::project:
      return "project";
    case TimelineGrouping::assignee:
      return "assignee";
    case TimelineGrouping::space:
      return "space";
    case TimelineGrouping::board:
      return "board";
  }
  return "project";
}

// Searches through rawValue(), so both directions share one mapping; a case left out of allCases
// would not read back.
std::optional<TimelineGrouping> fromRawValue(std::string_view text) {
  for (TimelineGrouping g : allCases) {
    if (rawValue(g) == text) return g;
  }
  return std::nullopt;
}

std::string_view role(TimelineGrouping grouping) {
  switch (grouping) {
    case TimelineGrouping::project:
      return Role::project;
    // The role differs from the raw text here: assignee rows stand for person nodes.
    case TimelineGrouping::assignee:
      return Role::person;
    case TimelineGrouping::space:
      return Role::space;
    case TimelineGrouping::board:
      return Role::board;
  }
  return Role::project;
}

std::optional<std::string_view> relationKey(TimelineGrouping grouping) {
  // The relation keys are the raw texts; space and board rows follow
  // containment instead.
  if (grouping == TimelineGrouping::space || grouping == TimelineGrouping::board) return std::nullopt;
  return rawValue(grouping);
}

}  // namespace ovra::timelineGrouping
