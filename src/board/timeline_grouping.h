// TimelineGrouping: how the planning timeline gathers tasks into rows. Four
// cases in this fixed order: project, assignee, space, board. The raw text of
// a case is its name; no other text (not even "Project") reads as a grouping.
//
// role() is the role of the group nodes a row stands for; relationKey() is
// the key of the reference relation that leads from a task to its group node,
// absent where the group follows from containment (space, board).
#ifndef OVRA_BOARD_TIMELINE_GROUPING_H_
#define OVRA_BOARD_TIMELINE_GROUPING_H_

#include <array>
#include <optional>
#include <string_view>

namespace ovra {

enum class TimelineGrouping { project, assignee, space, board };

namespace timelineGrouping {

// The four groupings in declaration order.
inline constexpr std::array<TimelineGrouping, 4> allCases = {
    TimelineGrouping::project, TimelineGrouping::assignee, TimelineGrouping::space,
    TimelineGrouping::board};

// "project", "assignee", "space" or "board".
std::string_view rawValue(TimelineGrouping grouping);
// The grouping whose raw text is exactly `text`, else absent.
std::optional<TimelineGrouping> fromRawValue(std::string_view text);
// "project", "person", "space", "board".
std::string_view role(TimelineGrouping grouping);
// "project", "assignee", absent, absent.
std::optional<std::string_view> relationKey(TimelineGrouping grouping);

}  // namespace timelineGrouping

}  // namespace ovra

#endif  // OVRA_BOARD_TIMELINE_GROUPING_H_
