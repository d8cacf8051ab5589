// Look-ups by title shared by the demo generator's graph passes: the sample
// items are matched by their exact title text.
#ifndef OVRA_DEMO_DEMO_LOOKUP_H_
#define OVRA_DEMO_DEMO_LOOKUP_H_

#include <optional>
#include <string_view>
#include <vector>

#include "graph/node.h"

namespace ovra {

// The first node whose "title" value is a string equal to `title`.
inline std::optional<Node> firstTitled(const std::vector<Node>& nodes, std::string_view title) {
  for (const Node& node : nodes) {
    const JSONValue* value = node.values.get("title");
    if (value && value->string() && *value->string() == title) return node;
  }
  return std::nullopt;
}

}  // namespace ovra

#endif  // OVRA_DEMO_DEMO_LOOKUP_H_
