/*
 * Checks the queries of OvraGraph on one workspace full of special cases, such as a board inside a
 * project, a task on two boards, a node whose type was removed and a link that is no containment.
 * The fixture applies a list of changes to a fresh graph and moves the result into a view, which
 * its tests only read. Lists are compared as ids in order, so the order of results is part of what
 * is checked. The last test works without the fixture and covers perform(), copying and replay().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/role.h"

namespace ovra {
namespace {

using IDs = std::vector<std::string>;

// The text must hold a JSON object, since the result of object() is dereferenced unchecked. The
// returned object is built while the parsed temporary is still alive.
JSONObject obj(const char* json) { return *JSONValue::parse(json).object(); }

IDs ids(const std::vector<Node>& nodes) {
  IDs out;
  for (const Node& n : nodes) out.push_back(n.id.rawValue());
  return out;
}

// The fresh workspace (root, "space:main", board "main") plus:
//   space:work holds board B2, project P1 and the removed board B5;
//   P1 holds board B3 (over a project-to-board containment added here);
//   board B4 sits directly under the root (over a root-to-board containment);
//   T1 is on main; T2 on B2 and on main; E1 (an event) on B2; T4 on B3;
//   T5 on B2 only over the non-containment "project"-like link "pin";
//   X1 of a task type since removed, contained by B2;
//   person H and group G under the root.
class OvraGraphTest : public ::testing::Test {
 protected:
  // The order of this list matters: relations come before the edges that use them, and nodes
  // before their edges. The type ghost is removed after X1 and its edge m7 exist, which leaves X1
  // in the graph without a type.
  void SetUp() override {
    Graph graph = Markup::fresh(0);
    auto node = [](const char* id, const char* type) {
      return GraphChange::nodeCreated(id, type, JSONObject());
    };
    auto edge = [](const char* id, const char* rel, const char* from, const char* to) {
      return GraphChange::edgeCreated(id, rel, from, to, JSONObject());
    };
    std::vector<GraphChange> changes = {
        GraphChange::edgeCreated("rel:project.boards.board", Meta::relation(), "type:project",
                                 "type:board", obj(R"({"key":"boards","title":"Boards","many":true,"contains":true})")),
        GraphChange::edgeCreated("rel:workspace.boards.board", Meta::relation(), "type:workspace",
                                 "type:board", obj(R"({"key":"boards","title":"Boards","many":true,"contains":true})")),
        GraphChange::edgeCreated("rel:board.pin.task", Meta::relation(), "type:board", "type:task",
                                 obj(R"({"key":"pin","title":"Pin","many":true})")),
        node("space:work", "type:space"),
        edge("e1", "rel:workspace.spaces.space", "workspace", "space:work"),
        node("B2", "type:board"),
        edge("e2", "rel:space.boards.board", "space:work", "B2"),
        node("P1", "type:project"),
        edge("e3", "rel:space.projects.project", "space:work", "P1"),
        node("B3", "type:board"),
        edge("e4", "rel:project.boards.board", "P1", "B3"),
        node("B4", "type:board"),
        edge("e5", "rel:workspace.boards.board", "workspace", "B4"),
        node("B5", "type:board"),
        edge("e6", "rel:space.boards.board", "space:work", "B5"),
        GraphChange::nodeRemoved("B5"),
        node("T1", "type:task"),
        edge("m1", "rel:board.tasks.task", "main", "T1"),
        node("T2", "type:task"),
        edge("m2", "rel:board.tasks.task", "B2", "T2"),
        edge("m3", "rel:board.tasks.task", "main", "T2"),
        node("E1", "type:event"),
        edge("m4", "rel:board.tasks.event", "B2", "E1"),
        node("T4", "type:task"),
        edge("m5", "rel:board.tasks.task", "B3", "T4"),
        node("T5", "type:task"),
        edge("m6", "rel:board.pin.task", "B2", "T5"),
        GraphChange::nodeCreated("type:ghost", Meta::type(), obj(R"({"key":"ghost","title":"Ghost","roles":["task"]})")),
        node("X1", "type:ghost"),
        edge("m7", "rel:board.tasks.task", "B2", "X1"),
        GraphChange::nodeRemoved("type:ghost"),
        node("H", "type:person"),
        edge("e7", "rel:workspace.people.person", "workspace", "H"),
        node("G", "type:group"),
        edge("e8", "rel:workspace.groups.group", "workspace", "G"),
        edge("e9", "rel:space.boards.board", "space:work", "B2"),  // a second edge to B2
    };
    for (const GraphChange& c : changes) graph.apply(GraphEvent(1, c));
    view = std::make_unique<OvraGraph>(std::move(graph));
  }
  std::unique_ptr<OvraGraph> view;
};

// B2 shows T2 and E1 but not T5, whose link is no containment, nor X1, whose type is gone. B2
// itself is listed once although the two edges e2 and e9 lead to it.
TEST_F(OvraGraphTest, HierarchyLists) {
  const OvraGraph& g = *view;
  struct Case {
    const char* name;
    std::vector<Node> got;
    IDs want;
  };
  // boards() and the workspace scope leave out B3 and B4, which are not directly in a space, but
  // the scope of space:work reaches B3 through P1. Listing by role ignores placement, so T5 counts
  // as a task. E1 comes last there although it was created before T4, so that list does not follow
  // creation order.
  const Case cases[] = {
      {"spaces", g.spaces(), {"space:main", "space:work"}},
      {"people", g.people(), {"H"}},
      {"groups", g.groups(), {"G"}},
      {"boards", g.boards(), {"main", "B2"}},
      {"projects", g.projects(), {"P1"}},
      {"boards in work", g.boards("space:work"), {"B2"}},
      {"projects in work", g.projects("space:work"), {"P1"}},
      {"tasks on B2", g.tasks("B2"), {"T2", "E1"}},
      {"tasks on main", g.tasks("main"), {"T1", "T2"}},
      {"tasks on nothing", g.tasks("nothing"), {}},
      {"scope workspace", g.boardsInScope("workspace"), {"main", "B2"}},
      {"scope main space", g.boardsInScope("space:main"), {"main"}},
      {"scope work", g.boardsInScope("space:work"), {"B2", "B3"}},
      {"scope project", g.boardsInScope("P1"), {"B3"}},
      {"scope board", g.boardsInScope("B3"), {"B3"}},
      {"scope root board", g.boardsInScope("B4"), {"B4"}},
      {"scope removed board", g.boardsInScope("B5"), {}},
      {"scope task", g.boardsInScope("T1"), {}},
      {"scope nothing", g.boardsInScope("nothing"), {}},
      {"role board", g.nodes(Role::board), {"main", "B2", "B3", "B4"}},
      {"role task", g.nodes(Role::task), {"T1", "T2", "T4", "T5", "E1"}},
      {"role event", g.nodes(Role::event), {"E1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.got), c.want) << c.name;
}

TEST_F(OvraGraphTest, RolesAndAncestry) {
  const OvraGraph& g = *view;
  const Graph& graph = g.graph();
  // The event type carries the roles task and event; role() reports task, while has() finds event
  // as well. X1 has neither a role nor a type once its type node is gone.
  EXPECT_EQ(g.role(*graph.node("E1")), "task");
  EXPECT_TRUE(g.has(*graph.node("E1"), Role::event));
  EXPECT_EQ(g.role(*graph.node("X1")), std::nullopt);
  EXPECT_EQ(g.type(*graph.node("X1")), std::nullopt);
  EXPECT_EQ(g.type(*graph.node("T1"))->key, "task");
  EXPECT_TRUE(g.isBoard("B4"));
  EXPECT_FALSE(g.isBoard("B5"));
  EXPECT_FALSE(g.isBoard("T1"));
  EXPECT_EQ(g.root()->id, GraphID("workspace"));
  EXPECT_EQ(g.space("B2")->id, GraphID("space:work"));
  EXPECT_EQ(g.space("B3"), std::nullopt);  // its parent is the project
  EXPECT_EQ(g.parent("T4", Role::board)->id, GraphID("B3"));
  // T2 is on both B2 and main. Its edge from B2, m2, was added before m3, and B2 is the answer.
  EXPECT_EQ(g.parent("T2", Role::board)->id, GraphID("B2"));
  EXPECT_EQ(g.parent("T5", Role::board), std::nullopt);  // not a containment
  EXPECT_EQ(g.containment("type:space", "type:board")->id, GraphID("rel:space.boards.board"));
  EXPECT_EQ(g.containment("type:board", "type:audio"), std::nullopt);
  EXPECT_EQ(g.containment(Meta::type(), "type:audio"), std::nullopt);
}

// The edge returned depends on the scope. For T2 the workspace gives m2, while space:main contains
// only the board main and so gives m3. T4 is found from space:work but not from the workspace,
// because the workspace scope leaves out boards in projects. T5 is not found even on B2, since a
// pin is no membership.
TEST_F(OvraGraphTest, Membership) {
  const OvraGraph& g = *view;
  EXPECT_EQ(g.membershipInScope("T2", "workspace")->id, GraphID("m2"));
  EXPECT_EQ(g.membershipInScope("T2", "space:main")->id, GraphID("m3"));
  EXPECT_EQ(g.membershipOn("T2", "main")->id, GraphID("m3"));
  EXPECT_EQ(g.membershipInScope("T4", "space:work")->id, GraphID("m5"));
  EXPECT_EQ(g.membershipInScope("T4", "workspace"), std::nullopt);
  EXPECT_EQ(g.membershipInScope("T5", "B2"), std::nullopt);
  EXPECT_EQ(g.membershipOn("T5", "B2"), std::nullopt);
  EXPECT_EQ(g.membershipInScope("T1", "nothing"), std::nullopt);
}

// spaceID adds the prefix only where it is missing, so applying it to its own result changes
// nothing. spaceKey takes the prefix off and leaves a text without one as it is.
TEST(OvraGraphSpaceIDTest, KeysAndIdentifiers) {
  EXPECT_EQ(OvraGraph::spaceID("main"), GraphID("space:main"));
  EXPECT_EQ(OvraGraph::spaceID("space:x"), GraphID("space:x"));
  EXPECT_EQ(OvraGraph::spaceKey("space:main"), "main");
  EXPECT_EQ(OvraGraph::spaceKey("space:"), "");
  EXPECT_EQ(OvraGraph::spaceKey("main"), "main");
}

TEST(OvraGraphChangeTest, FailedPerformChangesNothingAndCopiesAreIndependent) {
  OvraGraph view(Markup::fresh(0));
  OvraGraph before = view;
  // The patch of main comes first and is valid by itself. Finding the view equal to its earlier
  // copy therefore shows that a failure takes back the changes before it as well.
  EXPECT_THROW(view.perform({GraphChange::nodePatched("main", obj(R"({"notes":"x"})")),
                             GraphChange::nodeRemoved("missing")},
                            5),
               GraphError);
  EXPECT_EQ(view, before);
  view.perform({GraphChange::nodeCreated("space:home", "type:space",
                                         obj(R"({"id":"home","title":"Home"})")),
                GraphChange::edgeCreated("s", "rel:workspace.spaces.space", "workspace",
                                         "space:home", JSONObject())},
               6);
  EXPECT_EQ(ids(view.spaces()), (IDs{"space:main", "space:home"}));
  // The copy was taken before the change and still has one space, so view and before share no
  // state.
  EXPECT_EQ(ids(before.spaces()), (IDs{"space:main"}));
  OvraGraph replayed(Markup::fresh(0));
  // Skips the first 52 events, which replayed already has from its own fresh graph, and passes on
  // the rest. The offset must follow the number of events that Markup::fresh produces. It also
  // relies on the failed perform() having left nothing in the log.
  replayed.replay(std::vector<GraphEvent>(view.graph().events().begin() + 52,
                                          view.graph().events().end()));
  EXPECT_EQ(ids(replayed.spaces()), (IDs{"space:main", "space:home"}));
}

}  // namespace
}  // namespace ovra
