#include "model/ovra_graph_colors.h"

#include "model/role.h"
#include "model/tint.h"

namespace ovra {

std::optional<std::string> tint(const OvraGraph& graph, const GraphID& id) {
  std::optional<Node> node = graph.graph().node(id);
  if (!node) return std::nullopt;
  if (std::optional<std::string> color = node->string(Tint::field); color && Tint::isValid(*color)) {
    return color;
  }
  if (!graph.has(*node, Role::board)) return std::nullopt;
  std::optional<Node> space = graph.parent(id, Role::space);
  if (!space) return std::nullopt;
  // The space is no board, so this is its own colour or nothing.
  return tint(graph, space->id);
}

std::optional<Coordinate> coordinate(const OvraGraph& graph, const GraphID& id) {
  std::optional<Node> node = graph.graph().node(id);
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
