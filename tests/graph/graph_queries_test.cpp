/*
 * Builds small graphs by applying events directly and checks what the read queries return: single
 * elements, lists by type and role, neighbours, containment and the plan for a removal. The
 * fixture supplies two types and two relations, and its node and edge helpers add elements with
 * rising moments. Results are turned into lists of identifier texts, so the comparisons cover
 * order and repeats as well as membership. An edge counts as live just while both its ends are
 * live, which many expectations here rest on.
 */
#include <gtest/gtest.h>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using C = GraphChange;

std::vector<std::string> ids(const std::vector<Node>& nodes) {
  std::vector<std::string> out;
  for (const Node& n : nodes) out.push_back(n.id.rawValue());
  return out;
}
std::vector<std::string> ids(const std::vector<Edge>& edges) {
  std::vector<std::string> out;
  for (const Edge& e : edges) out.push_back(e.id.rawValue());
  return out;
}
// Also checks that each change is a node removal, since the comparison by identifier alone would
// not notice a wrong kind.
std::vector<std::string> ids(const std::vector<GraphChange>& changes) {
  std::vector<std::string> out;
  for (const GraphChange& c : changes) {
    EXPECT_EQ(c.kind(), GraphChange::Kind::nodeRemoved);
    out.push_back(c.subject().rawValue());
  }
  return out;
}
using L = std::vector<std::string>;

// Types "box" (role "container") and "item" (role "thing"); "in" is a
// containment relation from any type to any type, "link" a plain relation.
class QueriesTest : public ::testing::Test {
 protected:
  // Item is created after box but has the lower _order, so a query that follows the catalog gives
  // a different list from one that follows creation.
  QueriesTest() {
    apply(C::nodeCreated("type:box", Meta::type(),
                         JSONObject{{"key", "box"}, {"title", "Box"},
                                    {"roles", JSONValue::Array{"container"}}, {"_order", 2}}));
    apply(C::nodeCreated("type:item", Meta::type(),
                         JSONObject{{"key", "item"}, {"title", "Item"},
                                    {"roles", JSONValue::Array{"thing", "container"}},
                                    {"_order", 1}}));
    apply(C::edgeCreated("in", Meta::relation(), Meta::type(), Meta::type(),
                         JSONObject{{"key", "in"}, {"title", "In"}, {"contains", true},
                                    {"many", true}}));
    apply(C::edgeCreated("link", Meta::relation(), Meta::type(), Meta::type(),
                         JSONObject{{"key", "link"}, {"title", "Link"}}));
  }
  // Goes through apply, not perform, so a test can remove a type that still has nodes, which
  // perform refuses. Each event is dated one later than the one before.
  void apply(GraphChange change) { graph.apply(GraphEvent(at++, std::move(change))); }
  void node(const char* id, const char* type = "type:box") {
    apply(C::nodeCreated(id, type, {}));
  }
  void edge(const char* id, const char* from, const char* to, const char* rel = "in") {
    apply(C::edgeCreated(id, rel, from, to, {}));
  }

  Graph graph;
  double at = 1;
};

TEST_F(QueriesTest, SingleElementsAndLiveness) {
  node("a");
  node("b");
  edge("ab", "a", "b");
  EXPECT_TRUE(graph.node("a").has_value());
  EXPECT_FALSE(graph.node("ab").has_value());  // an edge's identifier
  EXPECT_FALSE(graph.node("nope").has_value());
  EXPECT_EQ(graph.edge("ab")->to, GraphID("b"));
  EXPECT_EQ(graph.edge("a", "b")->id, GraphID("ab"));
  // The one edge from a to b is of relation "in", so asking for "link" between the same ends finds
  // nothing.
  EXPECT_FALSE(graph.edge("a", "b", GraphID("link")).has_value());
  EXPECT_FALSE(graph.edge("b", "a").has_value());

  apply(C::nodeRemoved("b"));
  EXPECT_FALSE(graph.node("b").has_value());
  EXPECT_NE(graph.nodes().find("b"), nullptr);  // still held
  // Edge ab was not removed itself; it stops being live because its end b is gone, and restoring b
  // below brings it back with no change to the edge.
  EXPECT_FALSE(graph.edge("ab").has_value());
  EXPECT_TRUE(graph.outgoing("a").empty());
  // The built-in relation is an edge too and comes first, ahead of those the fixture made.
  EXPECT_EQ(ids(graph.liveEdges()), (L{"meta:relation", "in", "link"}));
  apply(C::nodeRestored("b"));
  EXPECT_EQ(ids(graph.outgoing("a")), (L{"ab"}));
  EXPECT_EQ(ids(graph.liveEdges()), (L{"meta:relation", "in", "link", "ab"}));
  EXPECT_EQ(ids(graph.liveNodes()), (L{"meta:type", "type:box", "type:item", "a", "b"}));
}

TEST_F(QueriesTest, ByTypeAndRole) {
  node("a");
  node("i1", "type:item");
  node("b");
  node("i2", "type:item");
  EXPECT_EQ(ids(graph.nodesOfType("type:box")), (L{"a", "b"}));
  EXPECT_EQ(ids(graph.nodesOfType("nope")), L{});
  // Catalog order: item (_order 1) before box (_order 2).
  EXPECT_EQ(ids(graph.nodesWithRole("container")), (L{"i1", "i2", "a", "b"}));
  EXPECT_EQ(ids(graph.nodesWithRole("thing")), (L{"i1", "i2"}));
  EXPECT_EQ(ids(graph.edgesOfType(Meta::relation())), (L{"meta:relation", "in", "link"}));
  // Nodes of a removed type are still listed by type.
  apply(C::nodeRemoved("type:item"));
  EXPECT_EQ(ids(graph.nodesOfType("type:item")), (L{"i1", "i2"}));
  // The role is looked up through the live types, so removing the item type empties this list
  // although i1 and i2 are still live.
  EXPECT_EQ(ids(graph.nodesWithRole("thing")), L{});
}

TEST_F(QueriesTest, Adjacency) {
  node("p");
  node("c");
  node("d");
  edge("pc1", "p", "c");
  edge("pd", "p", "d", "link");
  edge("pc2", "p", "c");
  edge("dc", "d", "c");
  EXPECT_EQ(ids(graph.outgoing("p")), (L{"pc1", "pd", "pc2"}));
  EXPECT_EQ(ids(graph.outgoing("p", GraphID("link"))), (L{"pd"}));
  EXPECT_EQ(ids(graph.outgoing("c", GraphID("link"))), L{});
  EXPECT_EQ(ids(graph.incoming("c")), (L{"pc1", "pc2", "dc"}));
  // There is one entry for each edge, in edge order: pc1, pd and pc2 give c, d, c.
  EXPECT_EQ(ids(graph.targets("p")), (L{"c", "d", "c"}));
  EXPECT_EQ(ids(graph.sources("c")), (L{"p", "p", "d"}));
  // Containment: two edges P->C list C once as a child and P twice as a parent.
  EXPECT_EQ(ids(graph.containment("p")), (L{"pc1", "pc2"}));
  EXPECT_EQ(ids(graph.children("p")), (L{"c"}));
  EXPECT_EQ(ids(graph.parents("c")), (L{"p", "p", "d"}));
  // A repeat among several children keeps the first place of each; the
  // pointer lists are the same lists, in the same order.
  node("e");
  edge("pe", "p", "e");
  edge("pc3", "p", "c");
  EXPECT_EQ(ids(graph.children("p")), (L{"c", "e"}));
  auto sameNodes = [](const std::vector<const Node*>& refs, const std::vector<Node>& values) {
    // The sizes are compared first so that the loop cannot index past the shorter list; a failed
    // assertion leaves just this lambda.
    ASSERT_EQ(refs.size(), values.size());
    for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(*refs[i], values[i]);
  };
  sameNodes(graph.childNodes("p"), graph.children("p"));
  sameNodes(graph.parentNodes("c"), graph.parents("c"));
  sameNodes(graph.descendantNodes("p"), graph.descendants("p"));
  // A removed containment relation makes no containment edges.
  apply(C::edgeRemoved("in"));
  EXPECT_EQ(ids(graph.children("p")), L{});
  EXPECT_TRUE(graph.childNodes("p").empty());
}

TEST_F(QueriesTest, DescendantsEndOnCycles) {
  node("a");
  node("b");
  node("c");
  edge("ab", "a", "b");
  edge("ba", "b", "a");
  // The cycle leads back to a, but the starting node is not listed among its own descendants.
  EXPECT_EQ(ids(graph.descendants("a")), (L{"b"}));
  edge("bc", "b", "c");
  edge("ac", "a", "c");
  // Node c can be reached straight from a and through b, yet it is listed once.
  EXPECT_EQ(ids(graph.descendants("a")), (L{"b", "c"}));
}

TEST_F(QueriesTest, RemovalKeepsWhatALiveContainerHolds) {
  node("W");
  node("S");
  node("B1");
  node("T");
  node("U");
  node("X");
  edge("ws", "W", "S");
  edge("sb", "S", "B1");
  edge("bt", "B1", "T");
  edge("tu", "T", "U");
  // W is live and contains S, but that does not hold S back: the requested node goes whatever
  // contains it.
  EXPECT_EQ(ids(graph.removal("S")), (L{"S", "B1", "T", "U"}));
  edge("xt", "X", "T");
  // T now also sits in the live X, so it stays, and U stays with it because its container T stays.
  EXPECT_EQ(ids(graph.removal("S")), (L{"S", "B1"}));
  EXPECT_EQ(ids(graph.removal("U")), (L{"U"}));
  EXPECT_EQ(ids(graph.removal("nope")), L{});
  apply(C::nodeRemoved("X"));
  // A removed container holds nothing, so T and U go again.
  EXPECT_EQ(ids(graph.removal("S")), (L{"S", "B1", "T", "U"}));
  EXPECT_EQ(ids(graph.removal("X")), L{});
}

TEST_F(QueriesTest, RemovalTakesLaterPassesForLateParents) {
  // C is reached before its second parent D in breadth-first order, so only a
  // second pass can see that all its parents go.
  node("S");
  node("C");
  node("M");
  node("D");
  edge("sc", "S", "C");
  edge("sm", "S", "M");
  edge("md", "M", "D");
  edge("dc", "D", "C");
  // The first pass keeps C because D is not yet marked, then marks M and D; the second pass adds
  // C. The list follows breadth-first order, not the order of marking.
  EXPECT_EQ(ids(graph.removal("S")), (L{"S", "C", "M", "D"}));
}

}  // namespace
}  // namespace ovra
