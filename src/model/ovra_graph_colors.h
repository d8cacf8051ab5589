// Colours and coordinates of the nodes of an OvraGraph (members declared in
// ovra_graph.h; Coordinate is defined here).
//
// OvraGraph::tint(): the colour text that applies to a node: its own "color"
// value when that is a valid colour (returned as stored), else, for a board
// only, the own colour of its space (one level; a space never inherits).
// OvraGraph::coordinate(): a node's "latitude" and "longitude" when both are
// numbers within range. Pure reads of the wrapped graph; nothing fails,
// anything invalid is absent.
#ifndef OVRA_MODEL_OVRA_GRAPH_COLORS_H_
#define OVRA_MODEL_OVRA_GRAPH_COLORS_H_

#include <optional>
#include <string>

#include "graph/graph_id.h"
#include "model/ovra_graph.h"

namespace ovra {

struct Coordinate {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_GRAPH_COLORS_H_
