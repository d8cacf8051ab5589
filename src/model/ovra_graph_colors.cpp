#include "model/ovra_graph_colors.h"

#include "model/role.h"
#include "model/tint.h"

namespace ovra {

namespace {

// The node's own "color" value when it is a valid colour text.
std::optional<std::string> ownTint(const Node& node) {
  std::optional<std::string> color = node.string(Tint::field);
  if (color && Tint::isValid(*color)) return color;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OvraGraph::tint(const GraphID& id) const {
  std::optional<Node> node = graph_.node(id);
  if (!node) return std::nullopt;
  if (std::optional<std::string> color = ownTint(*node)) return color;
  if (!has(*node, Role::board)) return std::nullopt;
  std::optional<Node> space = parent(id, Role::space);
  if (!space) return std::nullopt;
  // Only the space's own colour: a colour is inherited over one level at
  // most, even when the space's type is a board type too (asking the space
  // again could then climb, or circle, without end).
  return ownTint(*space);
}

std::optional<Coordinate> OvraGraph::coordinate(const GraphID& id) const {
  std::optional<Node> node = graph_.node(id);
  if (!node) return std::nullopt;
  const JSONValue* latitude = (*node)[Location::latitude];
  const JSONValue* longitude = (*node)[Location::longitude];
  if (!latitude || !longitude) return std::nullopt;
  std::optional<double> lat = latitude->number();
  std::optional<double> lon = longitude->number();
  if (!lat || !lon) return std::nullopt;
  // NaN fails both comparisons and so gives absent.
  if (!(*lat >= -90 && *lat <= 90) || !(*lon >= -180 && *lon <= 180)) return std::nullopt;
  return Coordinate{*lat, *lon};
}

}  // namespace ovra
