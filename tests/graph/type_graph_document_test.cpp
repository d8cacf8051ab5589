/*
 * Exercises TypeGraphDocument, which compares a JSON document of types and relations with a graph
 * and returns the changes that would bring the graph in line. Planning leaves the graph alone; the
 * tests hand the plan to graph.perform and often plan again, expecting nothing, to show that the
 * document and the graph now agree. The last argument of changes decides whether entries absent
 * from the document are removed. Most tests start from importedGraph, which holds what kDocument
 * describes, and failure turns a rejected document into a comparable error.
 */
#include "graph/type_graph_document.h"

#include <gtest/gtest.h>

#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using Changes = std::vector<GraphChange>;

// The text must be a JSON object, because the result is dereferenced unchecked. It is returned by
// value since the parsed temporary ends with this statement.
JSONObject obj(const char* json) { return *JSONValue::parse(json).object(); }

// Two relations share the key "owner" and the source "task" and differ only in their target, so a
// key alone cannot identify a relation. "*" stands where a source type key would be. The "_order"
// of "board" is there to be ignored by the import.
const char kDocument[] = R"({
  "types": [
    {"key": "board", "title": "Board", "roles": ["board"], "_order": 1},
    {"key": "task", "title": "Task", "description": "A task",
     "schema": {"type": "object", "properties": {"title": {"type": "string"}}}},
    {"key": "audio", "title": "Audio"}
  ],
  "relations": [
    {"key": "tasks", "from": "board", "to": "task", "title": "Tasks", "many": true, "contains": true},
    {"key": "owner", "from": "task", "to": "task", "title": "Owner", "inverseTitle": "Owned"},
    {"key": "owner", "from": "task", "to": "board", "title": "Owner"},
    {"key": "audio", "from": "*", "to": "audio", "title": "Audio", "many": true, "roles": ["audio"]}
  ]})";

// Planned against an empty graph, so each entry becomes a creation.
Graph importedGraph() {
  Graph graph;
  graph.perform(TypeGraphDocument::changes(JSONValue::parse(kDocument), graph, false), 0);
  return graph;
}

// Returns the error by value so that callers can compare it whole. Exceptions of other types pass
// through and fail the test by themselves.
GraphError failure(const JSONValue& document, const Graph& graph) {
  try {
    TypeGraphDocument::changes(document, graph, false);
  } catch (const GraphError& error) {
    return error;
  }
  // ADD_FAILURE does not leave the function, so a value must still be returned; the storage error
  // matches none of the errors the callers expect.
  ADD_FAILURE() << "the import passed";
  return GraphError::storage("passed");
}

TEST(TypeGraphDocumentTest, ImportCreatesWithDocumentIdentifiers) {
  Graph graph;
  Changes changes = TypeGraphDocument::changes(JSONValue::parse(kDocument), graph, false);
  // Three types, then four relations. Types come first because the relations name them as their
  // ends, so the plan can be performed from front to back.
  ASSERT_EQ(changes.size(), 7u);
  // The identifier is "type:" plus the key, and "_order" from the document is missing from the
  // values.
  EXPECT_EQ(changes[0], GraphChange::nodeCreated("type:board", Meta::type(),
                                                 obj(R"({"key":"board","title":"Board","roles":["board"]})")));
  // A "*" source becomes an edge starting at Meta::type() itself, while the identifier keeps the
  // star. "from" and "to" are not stored as values, since the ends and the identifier carry them.
  EXPECT_EQ(changes[6], GraphChange::edgeCreated("rel:*.audio.audio", Meta::relation(), Meta::type(), "type:audio",
                                                 obj(R"({"key":"audio","title":"Audio","many":true,"roles":["audio"]})")));
  // Both have the key "owner"; the target at the end of the identifier keeps them apart.
  EXPECT_EQ(changes[4].subject(), GraphID("rel:task.owner.task"));
  EXPECT_EQ(changes[5].subject(), GraphID("rel:task.owner.board"));
  graph.perform(changes, 0);
  EXPECT_EQ(graph.types().size(), 3u);
  EXPECT_EQ(graph.relations().size(), 4u);
}

TEST(TypeGraphDocumentTest, ExportThenImportPlansNothing) {
  Graph graph = importedGraph();
  JSONValue exported = TypeGraphDocument::exportGraph(graph);
  // Compared as text, which also fixes the order of entries and of the members inside them,
  // something a comparison of values might let pass.
  EXPECT_EQ(exported.serialized(),
            R"({"types":[{"key":"board","title":"Board","roles":["board"]},)"
            R"({"key":"task","title":"Task","description":"A task","schema":{"type":"object","properties":{"title":{"type":"string"}}}},)"
            R"({"key":"audio","title":"Audio"}],)"
            R"("relations":[{"key":"tasks","from":"board","to":"task","title":"Tasks","many":true,"contains":true},)"
            R"({"key":"owner","from":"task","to":"task","title":"Owner","inverseTitle":"Owned"},)"
            R"({"key":"owner","from":"task","to":"board","title":"Owner"},)"
            R"({"key":"audio","from":"*","to":"audio","title":"Audio","many":true,"roles":["audio"]}]})");
  EXPECT_TRUE(TypeGraphDocument::changes(exported, graph, false).empty());
  // Planning with removal on shows that the export left out no type or relation: one left out
  // would be planned for removal here.
  EXPECT_TRUE(TypeGraphDocument::changes(exported, graph, true).empty());
  // Values that export leaves out come back as removals.
  graph.perform({GraphChange::edgePatched("rel:task.owner.board", obj(R"({"many":false})"))}, 1);
  // The export was taken before the patch and has no "many" for this relation. A stored false is
  // not the same as an absent member, so the plan deletes it with null.
  EXPECT_EQ(TypeGraphDocument::changes(exported, graph, false),
            Changes{GraphChange::edgePatched("rel:task.owner.board", obj(R"({"many":null})"))});
}

TEST(TypeGraphDocumentTest, PatchesExistingTypesAndLeavesSystemValues) {
  Graph graph = importedGraph();
  // The import drops "_order", so it has to be set on the graph directly before the test can show
  // that it survives.
  graph.perform({GraphChange::nodePatched("type:board", obj(R"({"_order":1})"))}, 1);
  JSONValue document = JSONValue::parse(R"({"types":[
      {"key":"board","title":"Boards","roles":["board"],"_order":7},
      {"key":"task","title":"Task"}]})");
  // The document's "_order" of 7 produces no change. "task" is listed without its description and
  // schema, so both are deleted by null. "audio" and the relations are not listed at all and, with
  // removal off, stay as they are.
  Changes expected = {GraphChange::nodePatched("type:board", obj(R"({"title":"Boards"})")),
                      GraphChange::nodePatched("type:task", obj(R"({"description":null,"schema":null})"))};
  EXPECT_EQ(TypeGraphDocument::changes(document, graph, false), expected);
  graph.perform(expected, 2);
  EXPECT_EQ(graph.type("type:board")->order, 1.0);
}

TEST(TypeGraphDocumentTest, RemoveMissingRemovesRelationsThenTypes) {
  Graph graph = importedGraph();
  JSONValue document = JSONValue::parse(R"({"types":[{"key":"task","title":"Task","description":"A task",
      "schema":{"type":"object","properties":{"title":{"type":"string"}}}}],
      "relations":[{"key":"owner","from":"task","to":"task","title":"Owner","inverseTitle":"Owned"}]})");
  // Edges are removed before the types they join. "rel:task.owner.task" and "type:task" are in the
  // document with equal values and so do not appear.
  Changes expected = {GraphChange::edgeRemoved("rel:board.tasks.task"), GraphChange::edgeRemoved("rel:task.owner.board"),
                      GraphChange::edgeRemoved("rel:*.audio.audio"), GraphChange::nodeRemoved("type:board"),
                      GraphChange::nodeRemoved("type:audio")};
  EXPECT_EQ(TypeGraphDocument::changes(document, graph, true), expected);
  // The same document with removal off plans nothing, so all five changes above came from missing
  // entries.
  EXPECT_TRUE(TypeGraphDocument::changes(document, graph, false).empty());
  graph.perform(expected, 1);

  // A removed type comes back by restore, patched only where it differs.
  Changes back = TypeGraphDocument::changes(JSONValue::parse(kDocument), graph, false);
  ASSERT_GE(back.size(), 2u);
  // Restores run in the opposite order to the removals, types before the relations that join them.
  // "type:task" was never removed and needs no change.
  EXPECT_EQ(back[0], GraphChange::nodeRestored("type:board"));
  EXPECT_EQ(back[1], GraphChange::nodeRestored("type:audio"));
  EXPECT_EQ(back[2], GraphChange::edgeRestored("rel:board.tasks.task"));
  graph.perform(back, 2);
  // Removal is on here, so an empty plan means that the contents match and that nothing extra is
  // live.
  EXPECT_TRUE(TypeGraphDocument::changes(JSONValue::parse(kDocument), graph, true).empty());
}

TEST(TypeGraphDocumentTest, Errors) {
  Graph graph = importedGraph();
  for (const char* text : {"[]", "\"x\"", "null"}) {
    EXPECT_EQ(failure(JSONValue::parse(text), graph), GraphError::invalidDocument("ожидался объект"));
  }
  // A missing list, or one that is not an array, counts as empty. With removal off that plans
  // nothing.
  EXPECT_TRUE(TypeGraphDocument::changes(JSONValue::parse("{}"), graph, false).empty());
  EXPECT_TRUE(TypeGraphDocument::changes(JSONValue::parse(R"({"types":3})"), graph, false).empty());
  // A key has to be a string; a number is reported like a missing key.
  EXPECT_EQ(failure(JSONValue::parse(R"({"types":[{"key":1}]})"), graph),
            GraphError::invalidDocument("types[0]: нет key"));
  // The index in the message is the position in the array. One bad entry rejects the whole
  // document, even though the entry before it is valid.
  EXPECT_EQ(failure(JSONValue::parse(R"({"types":[{"key":"x","title":"X"},"y"]})"), graph),
            GraphError::invalidDocument("types[1]: нет key"));
  EXPECT_EQ(failure(JSONValue::parse(R"({"relations":[{"key":"r","from":"task"}]})"), graph),
            GraphError::invalidDocument("relations[0]: нужны key, from, to"));
  // The message names both ends although only "ghost" is unknown.
  EXPECT_EQ(failure(JSONValue::parse(R"({"relations":[{"key":"r","from":"task","to":"ghost"}]})"), graph),
            GraphError::invalidDocument("relations[0]: нет типа task или ghost"));

  // "type:" + key held by a node of another kind, or by a live type of another key.
  graph.perform({GraphChange::nodeCreated("type:note", "type:board", obj("{}")),
                 GraphChange::nodeCreated("type:other", Meta::type(), obj(R"({"key":"misc","title":"M"})"))},
                1);
  EXPECT_EQ(failure(JSONValue::parse(R"({"types":[{"key":"note","title":"N"}]})"), graph),
            GraphError::duplicate("type:note"));
  EXPECT_EQ(failure(JSONValue::parse(R"({"types":[{"key":"other","title":"O"}]})"), graph),
            GraphError::duplicate("type:other"));
}

TEST(TypeGraphDocumentTest, KeysMatchUnderCanonicalEquivalence) {
  // A journal replayed without checks may hold keys outside the key pattern;
  // a document that spells such a key in another normal form names the same
  // type and relation rather than planning a second one.
  Graph graph;
  graph.apply(GraphEvent(0, GraphChange::nodeCreated("type:x1", Meta::type(),
                                                     obj("{\"key\":\"caf\u00e9\",\"title\":\"C\"}"))));
  graph.apply(GraphEvent(0, GraphChange::edgeCreated("rel:x1.r\u00e9.x1", Meta::relation(), "type:x1", "type:x1",
                                                     obj("{\"key\":\"r\u00e9\",\"title\":\"R\"}"))));
  JSONValue document = JSONValue::parse(
      "{\"types\":[{\"key\":\"cafe\u0301\",\"title\":\"C\"}],"
      "\"relations\":[{\"key\":\"re\u0301\",\"from\":\"cafe\u0301\",\"to\":\"caf\u00e9\",\"title\":\"R\"}]}");
  // With removal on, a failed match would show twice: as a creation and as a removal.
  EXPECT_TRUE(TypeGraphDocument::changes(document, graph, true).empty());
}

TEST(TypeGraphDocumentTest, Patch) {
  // Two objects with the same members in another order need no patch, which is told by nullopt and
  // not by an empty object.
  EXPECT_EQ(TypeGraphDocument::patch(obj(R"({"a":1,"b":2})"), obj(R"({"b":2,"a":1})")), std::nullopt);
  // Members to write come first, in the order of the target, then a null for each member the
  // target lacks. The array is set whole.
  EXPECT_EQ(TypeGraphDocument::patch(obj(R"({"a":1,"b":2,"c":3})"), obj(R"({"b":5,"d":[1]})")),
            obj(R"({"b":5,"d":[1],"a":null,"c":null})"));
  // Inside a nested object the order does count, so "o" is written again in full.
  EXPECT_EQ(TypeGraphDocument::patch(obj(R"({"o":{"x":1,"y":2}})"), obj(R"({"o":{"y":2,"x":1}})")),
            obj(R"({"o":{"y":2,"x":1}})"));
}

}  // namespace
}  // namespace ovra
