#include "timeline/timeline_layout.h"

#include <algorithm>
#include <cmath>

namespace ovra {

TimelineLayout::TimelineLayout(const std::vector<TimelineRow>& rows, double header, double lane,
                               double gap)
    : header_(header), lane_(lane), gap_(gap) {
  double y = 0;
  rows_.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Row row{rows[r].key, y, 0, {}};
    row.lanes.reserve(rows[r].tasks.size());
    for (const TimelineTask& task : rows[r].tasks) row.lanes.push_back(task.id);
    row.height = header + static_cast<double>(row.lanes.size()) * lane + gap;
    for (std::size_t l = 0; l < row.lanes.size(); ++l)
      places_.try_emplace(row.lanes[l], Place{r, l});
    y += row.height;
    rows_.push_back(std::move(row));
  }
  height_ = y;
}

std::optional<TimelineLayout::Place> TimelineLayout::place(const GraphID& task) const {
  auto found = places_.find(task);
  if (found == places_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> TimelineLayout::laneCenter(const GraphID& task) const {
  std::optional<Place> at = place(task);
  if (!at) return std::nullopt;
  return rows_[at->row].y + header_ + (static_cast<double>(at->lane) + 0.5) * lane_;
}

double TimelineLayout::laneTop(std::size_t index) const {
  return header_ + static_cast<double>(index) * lane_;
}

std::optional<std::size_t> TimelineLayout::row(double y) const {
  if (rows_.empty()) return std::nullopt;
  // The first row whose top lies below y, found by bisection; the row
  // before it is the answer (0 above the first row).
  auto after = std::upper_bound(rows_.begin(), rows_.end(), y,
                                [](double position, const Row& row) { return position < row.y; });
  if (after == rows_.begin()) return 0;
  return static_cast<std::size_t>(after - rows_.begin() - 1);
}

std::optional<GraphID> TimelineLayout::task(double y) const {
  std::optional<std::size_t> index = row(y);
  if (!index) return std::nullopt;
  const Row& found = rows_[*index];
  double offset = y - found.y - header_;
  if (offset < 0) return std::nullopt;
  // Checked before converting: a position far below, a NaN or a lane height
  // that is not positive finds no lane.
  double lane = std::floor(offset / lane_);
  if (!(lane >= 0 && lane < static_cast<double>(found.lanes.size()))) return std::nullopt;
  return found.lanes[static_cast<std::size_t>(lane)];
}

}  // namespace ovra
