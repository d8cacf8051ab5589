// WindowRailLayout: the vertical pieces of time windows in side-by-side lanes
// of a rail (first fit: the lowest lane whose last piece ends at or before
// the piece's start), and the spreading of start and end bracket marks that
// would sit on top of each other.
//
// Pure static functions over view points. NaN positions sort after all others.
#ifndef OVRA_ZONES_WINDOW_RAIL_LAYOUT_H_
#define OVRA_ZONES_WINDOW_RAIL_LAYOUT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ovra {

struct WindowRailLayout {
  WindowRailLayout() = delete;

  struct Piece {
    // An end above the start (or NaN) is raised to the start.
    Piece(std::string id, double start, double end);
    std::string id;  // the piece's key in the lane map
    double start;    // top
    double end;      // bottom, never above start
    friend bool operator==(const Piece&, const Piece&) = default;
  };

  struct Mark {
    std::string id;
    double y = 0;          // where the mark would sit
    bool isStart = false;  // opens (true) or closes (false) a window
    std::int64_t lane = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
  };

  using Lanes = std::map<std::string, std::int64_t>;

  // Each piece's lane (0 first). Pieces go by start, then the longer first,
  // then by id; when two share an id the later placed wins the entry.
  static Lanes lanes(const std::vector<Piece>& pieces);
  // The highest lane + 1; 0 for no lanes.
  static std::int64_t laneCount(const Lanes& lanes);
  // The position of each mark, in input order: marks within `tolerance` of
  // their cluster's first mark are spread by `step` per place in lane order,
  // start marks down and end marks up.
  static std::vector<double> brackets(const std::vector<Mark>& marks, double tolerance, double step);
};

}  // namespace ovra

#endif  // OVRA_ZONES_WINDOW_RAIL_LAYOUT_H_
