/*
 * Packs window pieces into lanes and moves crowded bracket marks apart. Both jobs sort positions
 * and leave the input untouched, so brackets() can answer in input order. The map from lanes() is
 * what laneCount() reads, while brackets() takes the lane stored in each mark, which the caller
 * must have set before.
 */
#include "zones/window_rail_layout.h"

#include <algorithm>
#include <numeric>

#include "zones/nan_order.h"

namespace ovra {

namespace {

using Mark = WindowRailLayout::Mark;
using Piece = WindowRailLayout::Piece;

std::vector<std::size_t> positions(std::size_t n) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

bool placedBefore(const Piece& a, const Piece& b) {
  if (!equalNaNLast(a.start, b.start)) return lessNaNLast(a.start, b.start);
  // The operands are swapped so that, of two pieces with the same start, the one ending later is
  // placed first.
  if (!equalNaNLast(a.end, b.end)) return lessNaNLast(b.end, a.end);
  return a.id < b.id;
}

// Moves the marks of one cluster apart: by lane, then input position, the
// k-th moves k steps (down for a start mark, up for an end mark).
void spread(std::vector<std::size_t> cluster, const std::vector<Mark>& marks, double step,
            std::vector<double>& ys) {
  if (cluster.size() < 2) return;
  std::stable_sort(cluster.begin(), cluster.end(),
                   [&](std::size_t a, std::size_t b) { return marks[a].lane < marks[b].lane; });
  // The first mark stays put. With a step of 3 and marks at 10 in lanes 0, 1 and 2 that are start,
  // end and start, the results are 10, 7 and 16.
  for (std::size_t k = 1; k < cluster.size(); ++k) {
    const std::size_t i = cluster[k];
    const double shift = static_cast<double>(k) * step;
    ys[i] += marks[i].isStart ? shift : -shift;
  }
}

}  // namespace

WindowRailLayout::Piece::Piece(std::string id, double start, double end)
    : id(std::move(id)), start(start), end(end >= start ? end : start) {}

WindowRailLayout::Lanes WindowRailLayout::lanes(const std::vector<Piece>& pieces) {
  std::vector<std::size_t> order = positions(pieces.size());
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return placedBefore(pieces[a], pieces[b]); });
  std::vector<double> laneEnds;
  Lanes result;
  for (std::size_t i : order) {
    const Piece& piece = pieces[i];
    // Touching pieces may share a lane: 0 to 10, 5 to 8 and 10 to 12 get lanes 0, 1 and 0.
    auto lane = std::find_if(laneEnds.begin(), laneEnds.end(),
                             [&](double end) { return end <= piece.start; });
    // The iterator is taken anew from the insertion, because growing the vector invalidates the
    // old one.
    if (lane == laneEnds.end()) lane = laneEnds.insert(laneEnds.end(), piece.end);
    *lane = piece.end;
    result[piece.id] = lane - laneEnds.begin();
  }
  return result;
}

std::int64_t WindowRailLayout::laneCount(const Lanes& lanes) {
  // Starting at -1 makes an empty map count as 0 lanes.
  std::int64_t highest = -1;
  for (const auto& [id, lane] : lanes) highest = std::max(highest, lane);
  return highest + 1;
}

std::vector<double> WindowRailLayout::brackets(const std::vector<Mark>& marks, double tolerance,
                                               double step) {
  std::vector<double> ys(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i) ys[i] = marks[i].y;
  std::vector<std::size_t> order = positions(marks.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (!equalNaNLast(marks[a].y, marks[b].y)) return lessNaNLast(marks[a].y, marks[b].y);
    return marks[a].lane < marks[b].lane;
  });
  std::vector<std::size_t> cluster;
  for (std::size_t i : order) {
    // Distance is measured from the cluster's first mark, not the previous one: with a tolerance
    // of 5, marks at 0, 4 and 8 form the clusters 0, 4 and 8 alone. The negated test also leaves
    // each NaN mark by itself.
    if (!cluster.empty() && !(marks[i].y - marks[cluster.front()].y <= tolerance)) {
      spread(std::move(cluster), marks, step, ys);
      // A moved-from vector has unspecified contents, so it is emptied before reuse.
      cluster.clear();
    }
    cluster.push_back(i);
  }
  // The loop closes a cluster only when the next one begins, so the last is spread here; with no
  // marks it is empty and nothing happens.
  spread(std::move(cluster), marks, step, ys);
  return ys;
}

}  // namespace ovra
