// CalendarLabelLayout: vertical places for the labels of a calendar view so
// that no label overlaps an obstacle, or a label placed before it, that
// shares its horizontal extent. A blocked label moves down or up (its
// direction) within its allowed vertical range, or gets no place.
//
// Pure static functions over view points. Labels are placed in ascending
// order of their ranges' lower ends (input order on ties); each placed label
// becomes an obstacle for the later ones. A NaN preferred top counts as the
// top of its range, a NaN height as 0; NaN range ends sort last and give no place.
#ifndef OVRA_ZONES_CALENDAR_LABEL_LAYOUT_H_
#define OVRA_ZONES_CALENDAR_LABEL_LAYOUT_H_

#include <optional>
#include <vector>

namespace ovra {

// A closed range lowerBound ... upperBound of view points.
struct ClosedRange {
  double lowerBound = 0;
  double upperBound = 0;
  friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

struct CalendarLabelLayout {
  CalendarLabelLayout() = delete;

  enum class Direction { down, up };

  struct Label {
    // A negative (or NaN) height becomes 0.
    Label(double y, double height, ClosedRange span, ClosedRange bounds, Direction direction);
    double y;              // preferred top
    double height;         // never below 0
    ClosedRange span;      // horizontal extent
    ClosedRange bounds;    // where the whole label must stay vertically
    Direction direction;   // the way a blocked label moves
    friend bool operator==(const Label&, const Label&) = default;
  };

  struct Obstacle {
    // A bottom above the top (or NaN) is raised to the top.
    Obstacle(double top, double bottom, ClosedRange span);
    double top;
    double bottom;
    ClosedRange span;
    friend bool operator==(const Obstacle&, const Obstacle&) = default;
  };

  // One entry per label, in input order: its top, or absent when it cannot
  // be placed at least `gap` points clear of every obstacle it shares a span with.
  static std::vector<std::optional<double>> place(const std::vector<Label>& labels,
                                                  const std::vector<Obstacle>& obstacles,
                                                  double gap);

 private:
  static std::optional<double> spot(const Label& label, const std::vector<Obstacle>& obstacles,
                                    double gap);
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_LABEL_LAYOUT_H_
