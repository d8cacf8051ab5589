/*
 * Checks what Graph::apply accepts, rejects and records, mostly on one small fixture graph. A
 * GraphChange is wrapped in a GraphEvent with a time and handed to apply, which either throws a
 * GraphError or updates the elements, the event list and the per-element position lists together.
 * Expected times and positions are written as plain numbers that depend on the fixture's order:
 * the change at position p has time p + 1, so t1 sits at position 6 with time 7. Inserting a
 * change into the fixture shifts them. Later tests cover replay, copying and index order.
 */
#include <gtest/gtest.h>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using C = GraphChange;
using K = GraphError::Kind;

// The key doubles as the title, because these tests name types by identifier and assert nothing
// about a type's title.
JSONObject typeValues(const char* key) { return JSONObject{{"key", key}, {"title", key}}; }

// Types "type:task" (live) and "type:gone" (removed); relation
// "rel:task.sub.task" (live) and "rel:task.old.task" (removed); nodes t1, t2
// of task and "dead" (removed); edge e1 t1->t2 and "deadEdge" (removed).
Graph fixture() {
  Graph g;
  // Order matters here, since apply checks a change against the graph as it stands: a type comes
  // before its nodes, a relation before its edges, and a creation before its removal. The thirteen
  // changes take positions 0 to 12.
  std::vector<GraphChange> changes = {
      C::nodeCreated("type:task", Meta::type(), typeValues("task")),
      C::nodeCreated("type:gone", Meta::type(), typeValues("gone")),
      C::nodeRemoved("type:gone"),
      C::edgeCreated("rel:task.sub.task", Meta::relation(), "type:task", "type:task",
                     JSONObject{{"key", "sub"}, {"title", "Sub"}}),
      C::edgeCreated("rel:task.old.task", Meta::relation(), "type:task", "type:task",
                     JSONObject{{"key", "old"}, {"title", "Old"}}),
      C::edgeRemoved("rel:task.old.task"),
      C::nodeCreated("t1", "type:task", JSONObject{{"title", "one"}}),
      C::nodeCreated("t2", "type:task", JSONObject{{"title", "two"}}),
      C::nodeCreated("dead", "type:task", JSONObject{}),
      C::nodeRemoved("dead"),
      C::edgeCreated("e1", "rel:task.sub.task", "t1", "t2", JSONObject{}),
      C::edgeCreated("deadEdge", "rel:task.sub.task", "t2", "t1", JSONObject{}),
      C::edgeRemoved("deadEdge"),
  };
  // Times count up by one from 1, so e1 at position 10 is stamped 11. Tests that check createdAt
  // or updatedAt rely on this.
  double at = 1;
  // A rejected change would throw out of the fixture and fail the calling test, so a returned
  // graph holds all thirteen events.
  for (GraphChange& c : changes) g.apply(GraphEvent(at++, std::move(c)));
  return g;
}

// The bootstrap items come with the graph and not from events. The event list therefore starts
// empty, and an item that no event names has a null position list rather than an empty one.
TEST(GraphApplyTest, NewGraphHoldsOnlyTheBootstrapItems) {
  Graph g;
  EXPECT_EQ(g.nodes().size(), 1u);
  EXPECT_EQ(g.edges().size(), 1u);
  // The fatal form stops the test before the next line would dereference a null pointer.
  ASSERT_NE(g.nodes().find("meta:type"), nullptr);
  EXPECT_EQ(*g.nodes().find("meta:type"), Meta::typeNode());
  ASSERT_NE(g.edges().find("meta:relation"), nullptr);
  EXPECT_EQ(*g.edges().find("meta:relation"), Meta::relationEdge());
  EXPECT_TRUE(g.events().empty());
  EXPECT_EQ(g.skipped(), 0);
  EXPECT_EQ(g.eventPositions("meta:type"), nullptr);
}

// Pairs a change with the exact error it must raise. GraphError compares its kind and its payload,
// so an error of the right kind that names the wrong identifier still fails.
struct Failure {
  GraphChange change;
  GraphError error;
};

// Several cases break two rules at once, and the error reported shows which check comes first.
// Creating t1 with type "nope" gives duplicate("t1"), not unknownType("nope"), so the identifier
// is checked before the type.
TEST(GraphApplyTest, ChecksRunInOrderAndReportTheirIdentifier) {
  // Nodes and edges share one set of identifiers, and a removed element keeps its own, so "e1" and
  // "dead" are both duplicates for a new node. A live element of the wrong sort counts as unknown
  // too: t1 is no type and e1 is no relation. The meta check looks at the identifier before
  // existence, which is why "meta:nothing" is read-only and not unknown.
  const Failure cases[] = {
      // nodeCreated: duplicate node, duplicate edge, removed node, then the type.
      {C::nodeCreated("t1", "type:task", {}), GraphError::duplicate("t1")},
      {C::nodeCreated("e1", "type:task", {}), GraphError::duplicate("e1")},
      {C::nodeCreated("dead", "type:task", {}), GraphError::duplicate("dead")},
      {C::nodeCreated("t1", "nope", {}), GraphError::duplicate("t1")},
      {C::nodeCreated("n", "nope", {}), GraphError::unknownType("nope")},
      {C::nodeCreated("n", "type:gone", {}), GraphError::unknownType("type:gone")},
      {C::nodeCreated("n", "t1", {}), GraphError::unknownType("t1")},
      // nodePatched
      {C::nodePatched("meta:type", {}), GraphError::metaIsReadOnly("meta:type")},
      {C::nodePatched("meta:nothing", {}), GraphError::metaIsReadOnly("meta:nothing")},
      {C::nodePatched("nope", {}), GraphError::unknown("nope")},
      {C::nodePatched("dead", {}), GraphError::unknown("dead")},
      {C::nodePatched("e1", {}), GraphError::unknown("e1")},
      // nodeRetyped: editable first, then the new type.
      {C::nodeRetyped("meta:type", "type:task"), GraphError::metaIsReadOnly("meta:type")},
      {C::nodeRetyped("dead", "type:task"), GraphError::unknown("dead")},
      {C::nodeRetyped("nope", "nope2"), GraphError::unknown("nope")},
      {C::nodeRetyped("t1", "nope"), GraphError::unknownType("nope")},
      {C::nodeRetyped("t1", "type:gone"), GraphError::unknownType("type:gone")},
      // nodeRemoved
      {C::nodeRemoved("meta:type"), GraphError::metaIsReadOnly("meta:type")},
      {C::nodeRemoved("dead"), GraphError::unknown("dead")},
      {C::nodeRemoved("nope"), GraphError::unknown("nope")},
      // nodeRestored
      {C::nodeRestored("meta:type"), GraphError::metaIsReadOnly("meta:type")},
      {C::nodeRestored("nope"), GraphError::unknown("nope")},
      {C::nodeRestored("t1"), GraphError::unknown("t1")},
      // edgeCreated: duplicates, relation, source, target.
      {C::edgeCreated("t1", "rel:task.sub.task", "t1", "t2", {}), GraphError::duplicate("t1")},
      {C::edgeCreated("e1", "rel:task.sub.task", "t1", "t2", {}), GraphError::duplicate("e1")},
      {C::edgeCreated("x", "nope", "a", "b", {}), GraphError::unknownRelation("nope")},
      {C::edgeCreated("x", "rel:task.old.task", "t1", "t2", {}),
       GraphError::unknownRelation("rel:task.old.task")},
      {C::edgeCreated("x", "e1", "t1", "t2", {}), GraphError::unknownRelation("e1")},
      {C::edgeCreated("x", "rel:task.sub.task", "a", "b", {}), GraphError::unknown("a")},
      {C::edgeCreated("x", "rel:task.sub.task", "t1", "b", {}), GraphError::unknown("b")},
      // edgePatched
      {C::edgePatched("meta:relation", {}), GraphError::metaIsReadOnly("meta:relation")},
      {C::edgePatched("deadEdge", {}), GraphError::unknown("deadEdge")},
      {C::edgePatched("t1", {}), GraphError::unknown("t1")},
      // edgeRemoved
      {C::edgeRemoved("meta:relation"), GraphError::metaIsReadOnly("meta:relation")},
      {C::edgeRemoved("deadEdge"), GraphError::unknown("deadEdge")},
      // edgeRestored
      {C::edgeRestored("meta:relation"), GraphError::metaIsReadOnly("meta:relation")},
      {C::edgeRestored("e1"), GraphError::unknown("e1")},
      {C::edgeRestored("nope"), GraphError::unknown("nope")},
  };
  const Graph before = fixture();
  for (const Failure& f : cases) {
    // Each case starts from its own copy, so a change that wrongly got through cannot affect the
    // cases after it.
    Graph g = before;
    try {
      g.apply(GraphEvent(100, f.change));
      // Reached when apply did not throw. The failure is non-fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "applied: " << f.change.json().serialized();
    } catch (const GraphError& e) {
      EXPECT_EQ(e, f.error) << f.change.json().serialized() << " gave " << e.what();
    }
    // A rejected change must leave no trace: comparing whole graphs catches an apply that alters
    // something before its last check has passed.
    EXPECT_EQ(g, before) << "changed by " << f.change.json().serialized();
  }
}

// These changes look doubtful but must go through, and each must add exactly one event holding the
// change as given.
TEST(GraphApplyTest, AcceptedEdgeCases) {
  const GraphChange cases[] = {
      C::nodeCreated("type:new", Meta::type(), typeValues("new")),
      C::nodeCreated("meta:mine", "type:task", {}),  // creation has no meta rule
      C::nodeRestored("dead"),
      C::edgeCreated("x", "rel:task.sub.task", "t1", "dead", {}),  // removed end is fine
      C::edgeRestored("deadEdge"),
      C::nodePatched("t1", {}),  // an empty patch is still recorded
  };
  for (const GraphChange& change : cases) {
    // A fresh fixture per case keeps the cases independent of their order in the list.
    Graph g = fixture();
    // Read before apply, because the list grows by one when the change is recorded.
    std::size_t events = g.events().size();
    EXPECT_NO_THROW(g.apply(GraphEvent(100, change))) << change.json().serialized();
    EXPECT_EQ(g.events().size(), events + 1);
    EXPECT_EQ(g.events().back().change(), change);
  }
}

// Walks t1 and e1 through patch, removal and restoration, using a distinct time for each step so
// that a date copied from the wrong event shows up.
TEST(GraphApplyTest, EffectsStampTheRightDates) {
  Graph g = fixture();
  // A null in a patch deletes that key and other values are merged in: {"title":"one"} patched
  // with title null and a 1 leaves {"a":1}.
  g.apply(GraphEvent(200, C::nodePatched("t1", JSONObject{{"title", nullptr}, {"a", 1}}, "n")));
  const Node* t1 = g.nodes().find("t1");
  EXPECT_EQ(t1->values, (JSONObject{{"a", 1}}));
  EXPECT_EQ(t1->updatedAt, 200);
  // Creation time stays at 7, the time of the fixture's seventh change.
  EXPECT_EQ(t1->createdAt, 7);

  g.apply(GraphEvent(300, C::nodeRemoved("t1")));
  // Looked up again after each apply, so the checks read the new state and do not rely on a
  // pointer obtained before the change.
  t1 = g.nodes().find("t1");
  EXPECT_EQ(t1->removedAt, 300);
  // Removal sets removedAt alone, so updatedAt still shows the patch at 200.
  EXPECT_EQ(t1->updatedAt, 200);
  // Its edges are not touched, only hidden.
  EXPECT_FALSE(g.edges().find("e1")->isRemoved());
  // The raw table lookup still finds e1 as a live edge, while edge() also looks at the end points
  // and yields nothing while t1 is removed.
  EXPECT_FALSE(g.edge("e1").has_value());
  // Removing twice is an error, not a silent no-op.
  EXPECT_THROW(g.apply(GraphEvent(301, C::nodeRemoved("t1"))), GraphError);

  g.apply(GraphEvent(400, C::nodeRestored("t1")));
  t1 = g.nodes().find("t1");
  EXPECT_FALSE(t1->isRemoved());
  // Restoring counts as an update, unlike removing, so updatedAt jumps from 200 to 400.
  EXPECT_EQ(t1->updatedAt, 400);
  EXPECT_TRUE(g.edge("e1").has_value());

  g.apply(GraphEvent(500, C::edgeRemoved("e1")));
  EXPECT_EQ(g.edges().find("e1")->removedAt, 500);
  // The edge still carries its creation time 11: neither the removal and return of its end point
  // t1 nor its own removal counts as an update to it.
  EXPECT_EQ(g.edges().find("e1")->updatedAt, 11);
  g.apply(GraphEvent(600, C::edgeRestored("e1")));
  EXPECT_EQ(g.edges().find("e1")->updatedAt, 600);
  g.apply(GraphEvent(700, C::edgePatched("e1", JSONObject{{"w", 1}})));
  EXPECT_EQ(g.edges().find("e1")->values, (JSONObject{{"w", 1}}));
  EXPECT_EQ(g.edges().find("e1")->updatedAt, 700);
}

// A node's place within a type follows when it joined that type, not when it was created. t1 is
// older than n1 but joins at 102, after n1 at 101 and before n2 at 103, which gives n1, t1, n2.
TEST(GraphApplyTest, RetypeMovesTheNodeToTheEndOfItsNewType) {
  Graph g = fixture();
  g.apply(GraphEvent(100, C::nodeCreated("type:note", Meta::type(), typeValues("note"))));
  g.apply(GraphEvent(101, C::nodeCreated("n1", "type:note", {})));
  g.apply(GraphEvent(102, C::nodeRetyped("t1", "type:note")));
  g.apply(GraphEvent(103, C::nodeCreated("n2", "type:note", {})));
  auto ids = [](const std::vector<Node>& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) out.push_back(n.id.rawValue());
    return out;
  };
  EXPECT_EQ(ids(g.nodesOfType("type:note")), (std::vector<std::string>{"n1", "t1", "n2"}));
  EXPECT_EQ(ids(g.nodesOfType("type:task")), (std::vector<std::string>{"t2"}));
  EXPECT_EQ(g.nodes().find("t1")->type, GraphID("type:note"));
  EXPECT_EQ(g.nodes().find("t1")->updatedAt, 102);
}

// Retyping a node to the type it already has is accepted without an error but leaves no event, no
// new position and no new date: updatedAt stays 7 despite the event time of 999.
TEST(GraphApplyTest, RetypeToTheCurrentTypeRecordsNothing) {
  Graph g = fixture();
  std::size_t events = g.events().size();
  std::size_t t1Events = g.eventPositions("t1")->size();
  g.apply(GraphEvent(999, C::nodeRetyped("t1", "type:task")));
  EXPECT_EQ(g.events().size(), events);
  EXPECT_EQ(g.eventPositions("t1")->size(), t1Events);
  EXPECT_EQ(g.nodes().find("t1")->updatedAt, 7);
}

// The constructor counts a failing event as skipped and carries on, where apply would throw.
// Positions refer to the recorded list and not to the input, so "t" is third in the input but gets
// position 1.
TEST(GraphApplyTest, ReplaySkipsAFailingMiddleEvent) {
  std::vector<GraphEvent> events = {
      GraphEvent(1, C::nodeCreated("type:task", Meta::type(), typeValues("task"))),
      GraphEvent(2, C::nodePatched("missing", JSONObject{{"a", 1}})),
      GraphEvent(3, C::nodeCreated("t", "type:task", {})),
  };
  Graph g(events);
  EXPECT_EQ(g.skipped(), 1);
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(g.events().size(), 2u);
  EXPECT_EQ(g.events()[0], events[0]);
  EXPECT_EQ(g.events()[1], events[2]);
  EXPECT_EQ(g.eventPositions("type:task")->toVector(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(g.eventPositions("t")->toVector(), (std::vector<std::size_t>{1}));
  // A skipped event leaves no position list behind for the identifier it named.
  EXPECT_EQ(g.eventPositions("missing"), nullptr);

  // replay() adds to skipped.
  g.replay(events);
  // The first pass skipped one. The second skips three more, two as duplicates and one as unknown,
  // which makes 4.
  EXPECT_EQ(g.skipped(), 4);  // all three fail the second time
  EXPECT_EQ(g.events().size(), 2u);
}

// Building from a copied vector, a moved vector and a span must give equal graphs, including when
// one event fails on the way.
TEST(GraphApplyTest, TakingEventsOverGivesTheSameGraph) {
  const Graph source = fixture();
  std::vector<GraphEvent> events(source.events().begin(), source.events().end());
  events.emplace_back(50, C::nodePatched("nope", {}));  // fails either way
  Graph copied(events);
  // A copy is given up to the move, so the original events remain usable for the span comparison
  // at the end.
  std::vector<GraphEvent> taken = events;
  Graph moved(std::move(taken));
  EXPECT_EQ(copied, moved);
  EXPECT_EQ(moved.skipped(), 1);
  EXPECT_EQ(moved, Graph(std::span<const GraphEvent>(events)));
}

TEST(GraphApplyTest, RecordedEventsKeepTheirOwnText) {
  // A patch may name a node by a canonically equivalent spelling: it applies
  // to that node, and the recorded event keeps the bytes it came with.
  Graph g = fixture();
  // Two spellings of the same word: the first uses one code point for the accented letter, the
  // second a plain e followed by a combining accent. Their bytes differ, but they compare equal as
  // GraphIDs.
  GraphID composed(std::string("caf\xC3\xA9"));
  GraphID decomposed(std::string("cafe\xCC\x81"));
  g.apply(GraphEvent(60, C::nodeCreated(composed, "type:task", {})));
  g.apply(GraphEvent(61, C::nodePatched(decomposed, JSONObject{{"a", 1}})));
  EXPECT_EQ(g.events().back().change().subject().rawValue(), decomposed.rawValue());
  // The node keeps the spelling it was created with; the patch does not rename it.
  EXPECT_EQ(g.nodes().find(composed)->id.rawValue(), composed.rawValue());
  // Creation and patch land in one list, so the position index also treats both spellings as one
  // identifier.
  EXPECT_EQ(g.eventPositions(composed)->size(), 2u);
}

TEST(GraphApplyTest, EventPositionsFollowTheSubject) {
  Graph g = fixture();
  // e1 was created at position 10; its end points' lists do not hold it.
  EXPECT_EQ(g.eventPositions("e1")->toVector(), (std::vector<std::size_t>{10}));
  EXPECT_EQ(g.eventPositions("t1")->toVector(), (std::vector<std::size_t>{6}));
  // Every element's list, removed elements included, names ascending
  // positions of events about that element, and together the lists hold
  // each event exactly once.
  g.apply(GraphEvent(20, C::nodeRestored("dead")));
  // If this were recorded, t2 would gain a second position and the last check below would fail.
  g.apply(GraphEvent(21, C::nodeRetyped("t2", "type:task")));  // same type: not recorded
  g.apply(GraphEvent(22, C::nodePatched("t1", {})));
  // One counter per recorded event, raised when a list names that event. In the end each must be
  // 1: a 0 means an event missing from the index, a 2 means one listed twice.
  std::vector<int> seen(g.events().size(), 0);
  auto check = [&](const GraphID& id) {
    const Graph::PositionList* positions = g.eventPositions(id);
    // Bootstrap items are visited as well but have no events, hence the null.
    if (positions == nullptr) return;
    const std::vector<std::size_t> list = positions->toVector();
    for (std::size_t k = 0; k < list.size(); ++k) {
      // Guards the indexing below. A fatal failure leaves just this lambda, and the walk goes on
      // with the next element.
      ASSERT_LT(list[k], seen.size());
      if (k > 0) {
        EXPECT_LT(list[k - 1], list[k]) << id.rawValue();
      }
      EXPECT_EQ(g.events()[list[k]].change().subject(), id);
      ++seen[list[k]];
    }
  };
  g.nodes().for_each([&](const GraphID& id, const Node&) { check(id); });
  g.edges().for_each([&](const GraphID& id, const Edge&) { check(id); });
  EXPECT_EQ(seen, std::vector<int>(g.events().size(), 1));
  // Created at 8, removed at 9 and restored at 13, the first position after the fixture's 0 to 12.
  EXPECT_EQ(g.eventPositions("dead")->toVector(), (std::vector<std::size_t>{8, 9, 13}));
  EXPECT_EQ(g.eventPositions("t2")->toVector(), (std::vector<std::size_t>{7}));
}

// Changes the copy in three ways and checks that elements, adjacency, events and per-kind counts
// of the original stay as they were.
TEST(GraphApplyTest, CopiesAreIndependent) {
  Graph original = fixture();
  Graph copy = original;
  copy.apply(GraphEvent(50, C::nodePatched("t1", JSONObject{{"title", "changed"}})));
  copy.apply(GraphEvent(51, C::nodeCreated("t3", "type:task", {})));
  copy.apply(GraphEvent(52, C::edgeCreated("e3", "rel:task.sub.task", "t1", "t3", {})));
  EXPECT_EQ(original.nodes().find("t1")->string("title"), "one");
  EXPECT_EQ(original.nodes().find("t3"), nullptr);
  EXPECT_EQ(original.outgoing("t1").size(), 1u);
  EXPECT_EQ(copy.outgoing("t1").size(), 2u);
  EXPECT_EQ(original.events().size() + 3, copy.events().size());
  // Each copy counts its own events by kind: the fixture created five nodes,
  // removed two, created four edges and removed two.
  auto counts = [](const Graph& g) {
    using Kind = GraphChange::Kind;
    std::vector<std::size_t> out;
    // This order fixes the meaning of the expected vectors below: the first five entries are node
    // kinds, the last four edge kinds.
    for (Kind kind : {Kind::nodeCreated, Kind::nodePatched, Kind::nodeRetyped, Kind::nodeRemoved, Kind::nodeRestored,
                      Kind::edgeCreated, Kind::edgePatched, Kind::edgeRemoved, Kind::edgeRestored}) {
      out.push_back(g.events().count(kind));
    }
    return out;
  };
  EXPECT_EQ(counts(original), (std::vector<std::size_t>{5, 0, 0, 2, 0, 4, 0, 2, 0}));
  // The copy's additions show up as one more nodeCreated, one nodePatched and one more
  // edgeCreated.
  EXPECT_EQ(counts(copy), (std::vector<std::size_t>{6, 1, 0, 2, 0, 5, 0, 2, 0}));
  EXPECT_EQ(original, fixture());
}

TEST(GraphApplyTest, ManyElementsKeepInsertionOrder) {
  // Enough nodes and edges to move the index lists past their small form.
  Graph g = fixture();
  for (int i = 0; i < 200; ++i) {
    std::string id = std::string("n").append(std::to_string(i));
    g.apply(GraphEvent(1000 + i, C::nodeCreated(GraphID(id), "type:task", {})));
    // The edge is given the same time as its node, so order has to come from the sequence of
    // applies and not from the time.
    g.apply(GraphEvent(1000 + i, C::edgeCreated(GraphID("c" + id), "rel:task.sub.task", "t1",
                                                GraphID(id), {})));
  }
  // Taken before the removal, to show that the copy's long lists are not affected by it.
  Graph snapshot = g;
  g.apply(GraphEvent(5000, C::nodeRemoved("n7")));
  std::vector<Edge> out = g.outgoing("t1");
  ASSERT_EQ(out.size(), 200u);  // e1 and the edge to the removed n7 are hidden
  EXPECT_EQ(out[0].to, GraphID("t2"));
  EXPECT_EQ(out[1].to, GraphID("n0"));
  // Edge k leads to node k - 1 up to here. With n7 hidden, the next entry is n8 and the later ones
  // keep their order.
  EXPECT_EQ(out[7].to, GraphID("n6"));
  EXPECT_EQ(out[8].to, GraphID("n8"));
  EXPECT_EQ(snapshot.outgoing("t1").size(), 201u);
  // t1, t2 and 200 new nodes make 202, less the removed n7.
  EXPECT_EQ(g.nodesOfType("type:task").size(), 201u);
}

}  // namespace
}  // namespace ovra
