// Type graph documents are outside input (a user's file, an older version's
// markup). Any JSON document either plans an import or fails with GraphError;
// performing a plan either succeeds or fails with GraphError and leaves the
// graph as it was. Both an empty graph and a fresh workspace graph are tried,
// keeping and removing what the document does not name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_error.h"
#include "graph/meta.h"
#include "graph/type_graph_document.h"
#include "json/json_value.h"
#include "model/markup.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "type_document_import_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

const ovra::Graph& freshWorkspace() {
  static const ovra::Graph graph = ovra::Markup::fresh(0);
  return graph;
}

void importInto(ovra::Graph graph, const ovra::JSONValue& document, bool removeMissing,
                std::string_view input) {
  std::vector<ovra::GraphChange> plan;
  try {
    plan = ovra::TypeGraphDocument::changes(document, graph, removeMissing);
  } catch (const ovra::GraphError&) {
    return;
  }
  const ovra::Graph before = graph;
  try {
    graph.perform(plan, ovra::Meta::origin);
  } catch (const ovra::GraphError&) {
    if (!(graph == before)) die("a failed batch changed the graph", input);
    return;
  }
  // The exported document of the result plans again without failing.
  try {
    (void)ovra::TypeGraphDocument::changes(ovra::TypeGraphDocument::exportGraph(graph), graph,
                                           removeMissing);
  } catch (const ovra::GraphError&) {
    die("the graph's own export does not import", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<ovra::JSONValue> document = ovra::fuzz::parsedJSON(input);
  if (!document) return 0;
  for (bool removeMissing : {false, true}) {
    importInto(ovra::Graph(), *document, removeMissing, input);
    importInto(freshWorkspace(), *document, removeMissing, input);
  }
  return 0;
}
