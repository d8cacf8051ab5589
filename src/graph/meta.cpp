/*
 * Defines the graph's vocabulary in its own terms: a node that describes types and an edge that
 * describes relations, each carrying the JSON schema for the properties of its kind. Small helpers
 * build the property schemas, objectSchema() closes them over a common shape, and the node and
 * edge embed the results. The ids and schemas are function-local statics, built on first use and
 * then shared by reference.
 */
#include "graph/meta.h"

#include <string>

#include "graph/relation_info.h"

namespace ovra {
namespace {

// Accepts "dueDate" but not "DueDate", "due_date" or an empty text. Dots and colons are excluded
// too, which keeps the separators in typeID() and relationID() unambiguous.
JSONValue keyProperty() {
  return JSONObject{{"type", "string"}, {"pattern", "^[a-z][A-Za-z0-9]*$"}};
}
JSONValue titleProperty() { return JSONObject{{"type", "string"}, {"minLength", 1}}; }
JSONValue stringProperty() { return JSONObject{{"type", "string"}}; }
JSONValue booleanProperty() { return JSONObject{{"type", "boolean"}}; }
JSONValue objectProperty() { return JSONObject{{"type", "object"}}; }

// The schema of a list of distinct texts, shared by both "roles" properties.
const JSONValue& stringList() {
  static const JSONValue schema = JSONObject{
      {"type", "array"}, {"items", JSONObject{{"type", "string"}}}, {"uniqueItems", true}};
  return schema;
}

// The properties passed in must declare both "key" and "title": they are required, and since
// undeclared names are refused, leaving one out would make a schema that no object satisfies.
JSONValue objectSchema(JSONObject properties) {
  return JSONObject{{"type", "object"},
                    {"properties", std::move(properties)},
                    {"required", JSONValue::Array{"key", "title"}},
                    {"additionalProperties", false}};
}

}  // namespace

const GraphID& Meta::type() {
  static const GraphID id(typeRaw);
  return id;
}

const GraphID& Meta::relation() {
  static const GraphID id(relationRaw);
  return id;
}

const JSONValue& Meta::typeSchema() {
  static const JSONValue schema = objectSchema(JSONObject{{"key", keyProperty()},
                                                          {"title", titleProperty()},
                                                          {"description", stringProperty()},
                                                          {"schema", objectProperty()},
                                                          {"roles", stringList()}});
  return schema;
}

const JSONValue& Meta::relationSchema() {
  static const JSONValue schema = objectSchema(JSONObject{{"key", keyProperty()},
                                                          {"title", titleProperty()},
                                                          {"inverseTitle", stringProperty()},
                                                          {"many", booleanProperty()},
                                                          {"contains", booleanProperty()},
                                                          {"schema", objectProperty()},
                                                          {"roles", stringList()}});
  return schema;
}

// type() fills both leading arguments, so the node that defines types is itself a type.
Node Meta::typeNode() {
  return Node(type(), type(),
              JSONObject{{"key", "type"}, {"title", "Type"}, {"schema", typeSchema()}}, origin,
              origin);
}

Edge Meta::relationEdge() {
  return Edge(relation(), relation(), type(), type(),
              JSONObject{{"key", "relation"},
                         {"title", "Relation"},
                         {"many", true},
                         {"schema", relationSchema()}},
              origin, origin);
}

bool Meta::isMeta(const GraphID& id) { return id.startsWith("meta:"); }

GraphID Meta::typeID(std::string_view key) {
  std::string raw = "type:";
  raw += key;
  return GraphID(std::move(raw));
}

// Joins the parts unescaped: "task", "blocks", "person" gives "rel:task.blocks.person". Including
// both ends lets one key serve different pairs of types without their ids colliding.
GraphID Meta::relationID(std::string_view from, std::string_view key, std::string_view to) {
  std::string raw = "rel:";
  raw += from;
  raw += '.';
  raw += key;
  raw += '.';
  raw += to;
  return GraphID(std::move(raw));
}

// The meta type at an end acts as a wildcard, standing for any type.
bool Meta::isAnyType(const RelationInfo& relation) { return relation.from == type(); }

bool Meta::isAnyTarget(const RelationInfo& relation) { return relation.to == type(); }

}  // namespace ovra
