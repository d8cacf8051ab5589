/*
 * Places labels greedily: place() visits them in sorted order and spot() searches a top for each
 * among the obstacles and the labels already placed. A search starts at the preferred top and
 * jumps past its conflicts until none is left or the label leaves its range. A placed label is not
 * moved again, so an early one can leave a later one without a place.
 */
#include "zones/calendar_label_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "zones/nan_order.h"

namespace ovra {

namespace {

using Label = CalendarLabelLayout::Label;
using Obstacle = CalendarLabelLayout::Obstacle;

bool spansOverlap(const ClosedRange& a, const ClosedRange& b) {
  return a.lowerBound <= b.upperBound && b.lowerBound <= a.upperBound;
}

// The obstacle, widened by the gap on both sides, overlaps the label at `top`.
bool blocks(const Obstacle& o, const Label& label, double top, double gap) {
  // Spans that only touch count as shared, but a vertical distance of exactly the gap is free.
  // With an obstacle from 10 to 20 and a gap of 2, a label 5 high fits at top 22 or top 3.
  return spansOverlap(o.span, label.span) && o.bottom + gap > top && top + label.height > o.top - gap;
}

// Where a blocked label goes next: below the lowest conflict or above the highest.
double nextTop(const Label& label, const std::vector<const Obstacle*>& conflicts, double gap) {
  if (label.direction == CalendarLabelLayout::Direction::down) {
    // The conflicts must not be empty, since front() is read; spot() returns before calling here
    // when they are.
    double bottom = conflicts.front()->bottom;
    for (const Obstacle* o : conflicts) bottom = std::max(bottom, o->bottom);
    return bottom + gap;
  }
  double top = conflicts.front()->top;
  for (const Obstacle* o : conflicts) top = std::min(top, o->top);
  return top - gap - label.height;
}

}  // namespace

CalendarLabelLayout::Label::Label(double y, double height, ClosedRange span, ClosedRange bounds,
                                  Direction direction)
    : y(y), height(height > 0 ? height : 0), span(span), bounds(bounds), direction(direction) {}

CalendarLabelLayout::Obstacle::Obstacle(double top, double bottom, ClosedRange span)
    : top(top), bottom(bottom >= top ? bottom : top), span(span) {}

std::optional<double> CalendarLabelLayout::spot(const Label& label,
                                                const std::vector<Obstacle>& obstacles, double gap) {
  const double lo = label.bounds.lowerBound;
  const double hi = label.bounds.upperBound - label.height;
  // Negated so that a NaN end is refused along with a label taller than its range.
  if (!(hi >= lo)) return std::nullopt;
  double top = std::isnan(label.y) ? lo : std::min(std::max(label.y, lo), hi);
  std::vector<const Obstacle*> conflicts;
  // Each move goes one way past all current conflicts, so n obstacles need at most n moves; the
  // extra round checks the last position.
  for (std::size_t round = 0; round <= obstacles.size(); ++round) {
    conflicts.clear();
    for (const Obstacle& o : obstacles) {
      if (blocks(o, label, top, gap)) conflicts.push_back(&o);
    }
    if (conflicts.empty()) return top;
    top = nextTop(label, conflicts, gap);
    // A label pushed out of its range is given up, not clamped back, which could return it to the
    // conflict.
    if (!(top >= lo && top <= hi)) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::optional<double>> CalendarLabelLayout::place(const std::vector<Label>& labels,
                                                              const std::vector<Obstacle>& obstacles,
                                                              double gap) {
  std::vector<std::size_t> order(labels.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return lessNaNLast(labels[a].bounds.lowerBound, labels[b].bounds.lowerBound);
  });
  std::vector<std::optional<double>> tops(labels.size());
  std::vector<Obstacle> placed = obstacles;
  for (std::size_t i : order) {
    const Label& label = labels[i];
    // Stored under the label's input index, so the result keeps input order although the visits
    // are sorted.
    tops[i] = spot(label, placed, gap);
    if (tops[i]) placed.emplace_back(*tops[i], *tops[i] + label.height, label.span);
  }
  return tops;
}

}  // namespace ovra
