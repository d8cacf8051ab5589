// Colours and coordinates of the nodes of an OvraGraph.
//
// tint(): the colour text that applies to a node: its own "color" value when
// that is a valid colour (returned as stored), else, for a board only, the
// tint of its space (one level; a space never inherits). coordinate(): a
// node's "latitude" and "longitude" when both are numbers within range.
// Pure reads of the wrapped graph; nothing fails, anything invalid is absent.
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

std::optional<std::string> tint(const OvraGraph& graph, const GraphID& id);

std::optional<Coordinate> coordinate(const OvraGraph& graph, const GraphID& id);

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_GRAPH_COLORS_H_
