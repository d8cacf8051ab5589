// The workspace's current scope ("current.json"), scope selection, the
// catalogue and the boards of scopes.
#include <utility>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/markup.h"
#include "model/ovra_graph_catalog.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"
#include "workspace/focus_task.h"
#include "workspace/workspace.h"

namespace ovra {

namespace {

// The scope `chosen` names when the graph holds it; else the graph's first
// board; else "main".
GraphID scopeOf(const OvraGraph& graph, std::string chosen) {
  GraphID scope(std::move(chosen));
  if (graph.graph().node(scope)) return scope;
  std::vector<Node> boards = graph.boards();
  if (!boards.empty()) return boards.front().id;
  return Markup::mainBoard;
}

// The "board" member of "current.json" when the file reads as an object whose
// members are all texts; else absent.
std::optional<std::string> storedScope(const OpenFolder& folder) {
  const std::optional<std::string> bytes = folder.readLeniently(Workspace::currentFileName);
  if (!bytes) return std::nullopt;
  JSONValue value;
  try {
    value = decodeJSON(*bytes);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
  const JSONObject* object = value.object();
  if (object == nullptr) return std::nullopt;
  std::optional<std::string> board;
  for (const auto& entry : object->entries()) {
    const std::string* text = entry.value.string();
    if (text == nullptr) return std::nullopt;
    if (entry.key == "board") board = *text;
  }
  return board;
}

}  // namespace

std::string Workspace::chosenScope() const {
  try {
    return chosenScope(openFolder());
  } catch (const OvraCoreError&) {
    // A folder that cannot be used holds no state files.
    return BoardCatalog::standard().current;
  }
}

std::string Workspace::chosenScope(const OpenFolder& folder) const {
  std::optional<std::string> id = storedScope(folder);
  if (!id) id = BoardCatalog::load(folder).current;
  return std::move(*id);
}

GraphID Workspace::current(const OvraGraph& graph) const { return scopeOf(graph, chosenScope()); }

GraphID Workspace::current(const OvraGraph& graph, const OpenFolder& folder) const {
  return scopeOf(graph, chosenScope(folder));
}

void Workspace::setCurrent(std::string_view id) const { setCurrent(openFolder(), id); }

void Workspace::setCurrent(const OpenFolder& folder, std::string_view id) const {
  JSONObject object;
  object.set("board", JSONValue(id));
  try {
    // A text member only: nothing here can fail to encode.
    folder.write(std::string(currentFileName), encodeJSON(JSONValue(std::move(object))));
  } catch (const FileError& e) {
    throw OvraCoreError::storage(e.description());
  }
}

BoardCatalog Workspace::catalog() const {
  try {
    const OvraGraph graph = load();
    return graph.catalog(current(graph).rawValue());
  } catch (const OvraCoreError&) {
    return BoardCatalog::standard();
  }
}

}  // namespace ovra
