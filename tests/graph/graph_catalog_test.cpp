/*
 * Checks how a graph's type nodes and relation edges are read back as a catalog of TypeInfo and
 * RelationInfo records. The fixture's helpers turn short keys into nodeCreated and edgeCreated
 * events on a shared graph with rising times, and the tests then query that graph by identifier,
 * key, role or end point. Queries that return several records sort them by their "_order" value
 * and then by creation, so the order of the helper calls is part of what is tested. Removed types,
 * and relations that touch them, must drop out of the results.
 */
#include <gtest/gtest.h>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using C = GraphChange;

// Starts each test with a new graph, as the framework builds a new fixture object per test. The
// helpers must be called in dependency order, types before the relations that join them, since
// apply throws on an unknown end.
class CatalogTest : public ::testing::Test {
 protected:
  void apply(GraphChange change) { graph.apply(GraphEvent(at++, std::move(change))); }
  void type(const char* key, JSONObject extra = {}) {
    JSONObject values{{"key", key}, {"title", key}};
    // Applied after the defaults, so an extra "key" or "title" would replace the one derived from
    // the argument.
    for (const auto& e : extra) values.set(e.key, e.value);
    apply(C::nodeCreated(Meta::typeID(key), Meta::type(), values));
  }
  // Builds the relation's identifier from its two ends and key, as in rel:board.tasks.task for
  // "board", "tasks", "task".
  void relation(const char* from, const char* key, const char* to, JSONObject extra = {}) {
    JSONObject values{{"key", key}, {"title", key}};
    for (const auto& e : extra) values.set(e.key, e.value);
    // A "*" end is stored as the bootstrap type, while the identifier keeps the star, as in
    // rel:*.audio.*. Wrapping the star in std::string makes this a comparison of text and not of
    // pointers.
    apply(C::edgeCreated(Meta::relationID(from, key, to), Meta::relation(),
                         from == std::string("*") ? Meta::type() : Meta::typeID(from),
                         to == std::string("*") ? Meta::type() : Meta::typeID(to), values));
  }
  // Reduces records to their keys so that a test can state the expected order as a plain list. It
  // works for both record types, since each has a key member.
  template <class R>
  static std::vector<std::string> keys(const std::vector<R>& records) {
    std::vector<std::string> out;
    for (const R& r : records) out.push_back(r.key);
    return out;
  }

  Graph graph;
  // Raised by one with each applied change, so no two events of a test share a time.
  double at = 1;
};

// The bootstrap type can be read by its identifier but is left out of the listing and the lookup
// by key. The bootstrap relation is hidden even from the lookup by identifier.
TEST_F(CatalogTest, FreshGraphHasNoCatalogButTheBootstrapType) {
  EXPECT_TRUE(graph.types().empty());
  EXPECT_TRUE(graph.relations().empty());
  std::optional<TypeInfo> meta = graph.type("meta:type");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->key, "type");
  EXPECT_EQ(meta->title, "Type");
  EXPECT_EQ(meta->schema, Meta::typeSchema());
  EXPECT_FALSE(graph.typeWithKey("type").has_value());
  EXPECT_FALSE(graph.relation("meta:relation").has_value());
}

// Numbers come first in ascending order, negatives included: m at -1, then a and n, both 1 and so
// in creation order, then b at 2. The types without a usable number follow as created: x, y, s.
TEST_F(CatalogTest, OrderByOrderValueThenCreation) {
  type("b", {{"_order", 2}});
  type("x");
  type("a", {{"_order", 1}});
  type("y");
  type("m", {{"_order", -1}});
  type("n", {{"_order", 1}});
  type("s", {{"_order", "1"}});  // not a number: unordered
  EXPECT_EQ(keys(graph.types()), (std::vector<std::string>{"m", "a", "n", "b", "x", "y", "s"}));
}

// Tests the sorting helper on its own with a local record type, to show that it needs nothing but
// a function that returns an optional order.
TEST_F(CatalogTest, OrderedIsStableForAnyRecord) {
  struct R {
    int id;
    std::optional<double> order;
  };
  // NaN is treated like a missing order. It compares false with every number, so letting it into
  // the sort would leave no consistent ordering. Here -0.5 puts 4 first, the equal 3s keep 1
  // before 3, and 0, 2 and 5 stay in input order.
  std::vector<R> in = {{0, std::nullopt}, {1, 3}, {2, std::nullopt}, {3, 3}, {4, -0.5},
                       {5, std::nan("")}};
  std::vector<R> out = Graph::ordered(in, [](const R& r) { return r.order; });
  std::vector<int> ids;
  for (const R& r : out) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<int>{4, 1, 3, 0, 2, 5}));
}

// Reading a type never fails on missing or badly typed values: each field falls back by itself.
// Key falls back to the node's identifier, roles to an empty list, and schema and order to no
// value.
TEST_F(CatalogTest, TypeRecordsReadWithFallbacks) {
  apply(C::nodeCreated("type:bare", Meta::type(), {}));
  apply(C::nodeCreated("type:full", Meta::type(),
                       JSONObject{{"key", "full"},
                                  {"title", "Full"},
                                  {"description", "d"},
                                  {"schema", nullptr},
                                  {"roles", JSONValue::Array{"task", 3, "board"}},
                                  {"_order", 4.5}}));
  apply(C::nodeCreated("type:odd", Meta::type(),
                       JSONObject{{"key", 5}, {"title", true}, {"roles", "task"}}));
  TypeInfo bare = *graph.type("type:bare");
  EXPECT_EQ(bare.key, "type:bare");
  EXPECT_EQ(bare.title, "type:bare");
  EXPECT_FALSE(bare.schema.has_value());
  EXPECT_TRUE(bare.roles.empty());
  EXPECT_FALSE(bare.order.has_value());

  TypeInfo full = *graph.type("type:full");
  EXPECT_EQ(full.key, "full");
  EXPECT_EQ(full.description, "d");
  ASSERT_TRUE(full.schema.has_value());  // a null schema is present
  EXPECT_TRUE(full.schema->isNull());
  // The number 3 between the two role names is dropped without spoiling the rest of the array.
  EXPECT_EQ(full.roles, (std::vector<std::string>{"task", "board"}));
  EXPECT_EQ(full.order, 4.5);
  EXPECT_TRUE(full.has("board"));
  // Role names are matched with regard to case.
  EXPECT_FALSE(full.has("Board"));

  TypeInfo odd = *graph.type("type:odd");
  // A number is not accepted as a key, so the identifier steps in just as it does for a missing
  // one.
  EXPECT_EQ(odd.key, "type:odd");
  // A bare string is not read as a list of one role, which is also why this type is absent from
  // the "task" lookup below.
  EXPECT_TRUE(odd.roles.empty());

  // Equal readings of one node are equal records; a change makes them differ.
  EXPECT_EQ(*graph.type("type:full"), full);
  EXPECT_EQ(graph.type("type:full")->hash(), full.hash());
  apply(C::nodePatched("type:full", JSONObject{{"_order", 5}}));
  // The record taken before the patch still holds order 4.5, while a new reading gives 5.
  EXPECT_NE(*graph.type("type:full"), full);

  EXPECT_EQ(keys(graph.typesWithRole("task")), (std::vector<std::string>{"full"}));
  EXPECT_EQ(graph.typeWithKey("full")->id, GraphID("type:full"));
}

// A node has a readable type while both the node and its type are live. The type is restored
// before the node is removed, so the last check depends on the node alone.
TEST_F(CatalogTest, TypeOfFollowsLiveness) {
  type("task");
  apply(C::nodeCreated("t", "type:task", {}));
  EXPECT_EQ(graph.typeOf("t")->key, "task");
  EXPECT_EQ(graph.typeOf("type:task")->key, "type");  // a type node's type is the bootstrap
  EXPECT_FALSE(graph.typeOf("nope").has_value());
  apply(C::nodeRemoved("type:task"));
  EXPECT_FALSE(graph.typeOf("t").has_value());
  apply(C::nodeRestored("type:task"));
  apply(C::nodeRemoved("t"));
  EXPECT_FALSE(graph.typeOf("t").has_value());
}

// Two relations share the key "tasks" and the source board, so the lookups have to tell them apart
// by target or by catalog order.
TEST_F(CatalogTest, RelationsAndTheirLookups) {
  type("board");
  type("task");
  type("note");
  relation("board", "tasks", "task", {{"many", true}, {"contains", true}, {"_order", 2}});
  relation("board", "tasks", "note", {{"many", "yes"}, {"inverseTitle", "on"}});
  relation("*", "audio", "*", {{"roles", JSONValue::Array{"audio"}}, {"_order", 1}});
  relation("task", "next", "task");

  // Orders 1 and 2 come first; the unordered note relation and "next" follow in creation order.
  EXPECT_EQ(keys(graph.relations()), (std::vector<std::string>{"audio", "tasks", "tasks", "next"}));
  RelationInfo tasks = *graph.relation("rel:board.tasks.task");
  EXPECT_TRUE(tasks.many);
  EXPECT_TRUE(tasks.contains);
  EXPECT_EQ(tasks.from, GraphID("type:board"));
  EXPECT_EQ(tasks.to, GraphID("type:task"));
  RelationInfo notes = *graph.relation("rel:board.tasks.note");
  // Just the boolean true switches a flag on; the text "yes" leaves it off, as does a missing
  // value.
  EXPECT_FALSE(notes.many);
  EXPECT_FALSE(notes.contains);
  EXPECT_EQ(notes.inverseTitle, "on");

  EXPECT_EQ(graph.relationsFrom("type:board").size(), 2u);
  // One comes from board and the other is "next", which runs from task to itself.
  EXPECT_EQ(graph.relationsTo("type:task").size(), 2u);
  // Without a target the first match in catalog order wins: the relation to task has order 2, the
  // one to note has none.
  EXPECT_EQ(graph.relation("type:board", "tasks")->id, GraphID("rel:board.tasks.task"));
  EXPECT_EQ(graph.relation("type:board", "tasks", GraphID("type:note"))->id,
            GraphID("rel:board.tasks.note"));
  // A star relation is not offered for a concrete type. It has to be asked for with the bootstrap
  // type as its source, as the next line does.
  EXPECT_FALSE(graph.relation("type:board", "audio").has_value());
  EXPECT_EQ(graph.relation(Meta::type(), "audio")->id, GraphID("rel:*.audio.*"));
  EXPECT_EQ(keys(graph.relationsWithRole("audio")), (std::vector<std::string>{"audio"}));
  EXPECT_TRUE(Meta::isAnyType(*graph.relation("rel:*.audio.*")));
}

// One missing end is enough to hide a relation. The relation edge itself receives no event here,
// so restoring the type is all it takes to bring it back.
TEST_F(CatalogTest, ARemovedTypeHidesItsRelationsUntilRestored) {
  type("board");
  type("task");
  relation("board", "tasks", "task");
  apply(C::nodeRemoved("type:task"));
  EXPECT_EQ(keys(graph.types()), (std::vector<std::string>{"board"}));
  EXPECT_FALSE(graph.type("type:task").has_value());
  EXPECT_TRUE(graph.relations().empty());
  EXPECT_FALSE(graph.relation("rel:board.tasks.task").has_value());
  apply(C::nodeRestored("type:task"));
  EXPECT_EQ(keys(graph.relations()), (std::vector<std::string>{"tasks"}));
}

// The narrowed queries pick before they order: each must equal the full
// catalog filtered afterwards, across orders, roles, a key that falls back to
// the identifier and removed elements; the in-place accessors must name the
// same elements as the records.
TEST_F(CatalogTest, NarrowedQueriesAgreeWithTheFilteredCatalog) {
  type("a", {{"_order", 3}, {"roles", JSONValue(JSONValue::Array{"task", 7})}});
  type("b", {{"roles", JSONValue(JSONValue::Array{"task"})}});
  type("c", {{"_order", 1}, {"roles", JSONValue(JSONValue::Array{"note", "task"})}});
  // A numeric key makes this type known under its identifier, which gives the key lookup below a
  // fallback case.
  apply(C::nodeCreated(GraphID("type:bare"), Meta::type(), JSONObject{{"key", 5}}));
  type("gone", {{"roles", JSONValue(JSONValue::Array{"task"})}});
  // This relation must appear in no result once "gone" is removed, though its other end b stays
  // live.
  relation("b", "holds", "gone");
  apply(C::nodeRemoved(Meta::typeID("gone")));
  relation("a", "holds", "b", {{"contains", true}, {"_order", 2}});
  // Created after the relation to b but ordered before it, so picking the first one created would
  // give the wrong answer.
  relation("a", "holds", "c", {{"contains", true}, {"_order", 1}});
  relation("a", "link", "b", {{"roles", JSONValue(JSONValue::Array{"ref"})}});
  // The text "yes" does not count as containment, so the pair c and b must yield no containment
  // relation.
  relation("c", "holds", "b", {{"contains", "yes"}});
  relation("*", "tag", "a", {{"_order", 0}, {"roles", JSONValue(JSONValue::Array{"ref"})}});

  // The full catalogs act as the reference. Filtering them keeps their order, so the comparisons
  // below check order as well as membership.
  const std::vector<TypeInfo> types = graph.types();
  const std::vector<RelationInfo> relations = graph.relations();
  auto typesWhere = [&](auto pick) {
    std::vector<TypeInfo> out;
    for (const TypeInfo& t : types) {
      if (pick(t)) out.push_back(t);
    }
    return out;
  };
  auto relationsWhere = [&](auto pick) {
    std::vector<RelationInfo> out;
    for (const RelationInfo& r : relations) {
      if (pick(r)) out.push_back(r);
    }
    return out;
  };
  EXPECT_EQ(keys(types), (std::vector<std::string>{"c", "a", "b", "type:bare"}));
  // "none" matches nothing and "ref" matches relations but no type, so empty results are compared
  // too.
  for (const char* role : {"task", "note", "ref", "none"}) {
    EXPECT_EQ(graph.typesWithRole(role), typesWhere([&](const TypeInfo& t) { return t.has(role); })) << role;
    EXPECT_EQ(graph.relationsWithRole(role), relationsWhere([&](const RelationInfo& r) { return r.has(role); }))
        << role;
  }
  // Includes the fallback key, the key of a removed type and one that was never used; the last two
  // must give no value.
  for (const char* key : {"a", "c", "type:bare", "gone", "none"}) {
    std::vector<TypeInfo> withKey = typesWhere([&](const TypeInfo& t) { return t.key == key; });
    EXPECT_EQ(graph.typeWithKey(key), withKey.empty() ? std::nullopt : std::optional(withKey.front())) << key;
  }
  // The bootstrap type is included because the star relation has it as its source.
  std::vector<GraphID> ends = {Meta::typeID("a"), Meta::typeID("b"), Meta::typeID("c"), Meta::type()};
  for (const GraphID& end : ends) {
    EXPECT_EQ(graph.relationsFrom(end), relationsWhere([&](const RelationInfo& r) { return r.from == end; }));
    EXPECT_EQ(graph.relationsTo(end), relationsWhere([&](const RelationInfo& r) { return r.to == end; }));
    // Covers all sixteen pairs of ends, among them a type paired with itself and pairs that no
    // relation joins.
    for (const GraphID& to : ends) {
      std::vector<RelationInfo> holds = relationsWhere(
          [&](const RelationInfo& r) { return r.from == end && r.key == "holds" && r.to == to; });
      std::optional<RelationInfo> first = holds.empty() ? std::nullopt : std::optional(holds.front());
      EXPECT_EQ(graph.relation(end, "holds", to), first);
      const Edge* edge = graph.relationEdge(end, "holds", to);
      // A null edge is mapped to an empty optional, so "not found" and the identifier can be
      // compared in one check.
      EXPECT_EQ(edge == nullptr ? std::nullopt : std::optional(edge->id),
                first ? std::optional(first->id) : std::nullopt);
      std::vector<RelationInfo> contained = relationsWhere(
          [&](const RelationInfo& r) { return r.from == end && r.to == to && r.contains; });
      EXPECT_EQ(graph.containmentRelation(end, to),
                contained.empty() ? std::nullopt : std::optional(contained.front()));
    }
    std::vector<RelationInfo> anyHolds =
        relationsWhere([&](const RelationInfo& r) { return r.from == end && r.key == "holds"; });
    EXPECT_EQ(graph.relation(end, "holds"), anyHolds.empty() ? std::nullopt : std::optional(anyHolds.front()));
  }
  // States one answer outright, so the test does not rest on the reference lists alone: order 1 to
  // c comes before order 2 to b.
  EXPECT_EQ(graph.relation(Meta::typeID("a"), "holds")->to, Meta::typeID("c"));

  std::vector<const Node*> typeNodes = graph.typeNodes();
  // Equal sizes are required first, since the loop indexes both lists with the same i.
  ASSERT_EQ(typeNodes.size(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(TypeInfo(*typeNodes[i]), types[i]);
    // The static readers work on the node without building a record, and must apply the same
    // fallbacks as the record does.
    EXPECT_EQ(TypeInfo::keyOf(*typeNodes[i]), types[i].key);
    EXPECT_EQ(TypeInfo::has(*typeNodes[i], "task"), types[i].has("task"));
  }
  std::vector<const Edge*> relationEdges = graph.relationEdges();
  ASSERT_EQ(relationEdges.size(), relations.size());
  for (std::size_t i = 0; i < relations.size(); ++i) EXPECT_EQ(RelationInfo(*relationEdges[i]), relations[i]);
}

}  // namespace
}  // namespace ovra
