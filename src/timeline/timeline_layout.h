// TimelineLayout: the vertical arithmetic of the planning timeline. Rows are
// stacked from the top (the first at 0); each row is a header band, one lane
// per shown task (its `tasks`, in order; pending tasks get none) and a gap.
// Lanes are never shared. A task listed in several rows has the place of the
// first, though it occupies a lane in each. The lane height is expected to
// be positive; with any other value the lane queries find no task.
#ifndef OVRA_TIMELINE_TIMELINE_LAYOUT_H_
#define OVRA_TIMELINE_TIMELINE_LAYOUT_H_

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "graph/graph_id.h"
#include "timeline/timeline_row.h"

namespace ovra {

class TimelineLayout {
 public:
  struct Row {
    TimelineRow::Key key;
    double y = 0;                // the top of the row
    double height = 0;           // header + lanes × lane + gap
    std::vector<GraphID> lanes;  // the task of each lane, top to bottom
    friend bool operator==(const Row&, const Row&) = default;
  };

  // Where a task's lane is: row index and lane index within it.
  struct Place {
    std::size_t row = 0;
    std::size_t lane = 0;
    friend bool operator==(const Place&, const Place&) = default;
  };

  TimelineLayout(const std::vector<TimelineRow>& rows, double header, double lane, double gap);

  double header() const { return header_; }
  double lane() const { return lane_; }
  double gap() const { return gap_; }
  const std::vector<Row>& rows() const { return rows_; }
  // The sum of all row heights.
  double height() const { return height_; }

  std::optional<Place> place(const GraphID& task) const;
  // The vertical centre of the task's lane.
  std::optional<double> laneCenter(const GraphID& task) const;
  // header + index × lane: a lane's top from the top of its row.
  double laneTop(std::size_t index) const;
  // The last row whose top is at or above `y`; the first row above it;
  // absent without rows.
  std::optional<std::size_t> row(double y) const;
  // The task in the lane at `y`; absent in a header band, a gap, or
  // without rows.
  std::optional<GraphID> task(double y) const;

 private:
  double header_;
  double lane_;
  double gap_;
  double height_ = 0;
  std::vector<Row> rows_;
  std::unordered_map<GraphID, Place, GraphIDHash> places_;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_LAYOUT_H_
