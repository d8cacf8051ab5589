/*
 * Puts batches of changes through perform and checks that a valid batch is applied with a working
 * undo list and that an invalid one is refused with the expected error and no trace left in the
 * graph. The fixture holds a small catalog of types and relations, and most tests hand one bad
 * batch to failure and compare the error it returns. Later tests cover restores, retyping and
 * inverses. The last one draws random batches and undoes them, first one by one on copies and then
 * all of them from the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"
#include "graph/undo.h"
#include "journal/graph_store.h"

namespace ovra {
namespace {

using Changes = std::vector<GraphChange>;
using Problems = std::vector<std::string>;

// The text has to parse to a JSON object, as the result is dereferenced at once.
JSONObject obj(const char* json) { return *JSONValue::parse(json).object(); }

// Runs a batch that should be refused and returns its error. If the batch passes, the test is
// marked as failed and a storage error is returned, so that the caller still has something to
// compare. The default moment lies after those the other batches in these tests use.
GraphError failure(Graph& graph, const Changes& changes, Date at = 10) {
  try {
    graph.perform(changes, at);
  } catch (const GraphError& error) {
    return error;
  }
  ADD_FAILURE() << "the batch passed";
  return GraphError::storage("passed");
}

// Types board, task (title required, done boolean, nothing else), person;
// relations board -tasks-> task (containment, many) and task -owner-> person
// (one per task); board B, tasks T1 and T2, person P; B holds T1.
class PerformTest : public ::testing::Test {
 protected:
  // One batch builds everything, and its order matters: types come before the relations that join
  // them and before their nodes, and nodes before the edge between them. The owner relation sets
  // no "many", which limits a task to one owner.
  void SetUp() override {
    graph.perform(
        {
            GraphChange::nodeCreated("type:board", Meta::type(), obj(R"({"key":"board","title":"Board"})")),
            GraphChange::nodeCreated("type:task", Meta::type(), obj(R"({"key":"task","title":"Task",
                "schema":{"type":"object","properties":{"title":{"type":"string","minLength":1},
                "done":{"type":"boolean"}},"required":["title"],"additionalProperties":false}})")),
            GraphChange::nodeCreated("type:person", Meta::type(), obj(R"({"key":"person","title":"Person"})")),
            GraphChange::edgeCreated("rel:board.tasks.task", Meta::relation(), "type:board", "type:task",
                                     obj(R"({"key":"tasks","title":"Tasks","many":true,"contains":true})")),
            GraphChange::edgeCreated("rel:task.owner.person", Meta::relation(), "type:task", "type:person",
                                     obj(R"({"key":"owner","title":"Owner",
                                             "schema":{"properties":{"share":{"type":"number"}}}})")),
            GraphChange::nodeCreated("B", "type:board", obj("{}")),
            GraphChange::nodeCreated("T1", "type:task", obj(R"({"title":"one","_rank":1})")),
            GraphChange::nodeCreated("T2", "type:task", obj(R"({"title":"two"})")),
            GraphChange::nodeCreated("P", "type:person", obj(R"({"name":"Ann"})")),
            GraphChange::edgeCreated("B>T1", "rel:board.tasks.task", "B", "T1", obj("{}")),
        },
        1);
  }
  Graph graph;
};

TEST_F(PerformTest, FailedBatchLeavesTheGraphAsItWas) {
  // The first change is valid and would rename T1; the second is refused. Comparing with this copy
  // shows that the accepted part was taken back too.
  Graph before = graph;
  GraphError error = failure(graph, {GraphChange::nodePatched("T1", obj(R"({"title":"changed"})")),
                                     GraphChange::nodePatched("T2", obj(R"({"done":"yes"})")),
                                     GraphChange::nodeRemoved("T1")});
  EXPECT_EQ(error, GraphError::invalidValues("T2", {"done: ожидался тип boolean"}));
  EXPECT_TRUE(graph == before);
  EXPECT_EQ(graph.node("T1")->string("title"), "one");
}

TEST_F(PerformTest, BatchBuildsOnItsOwnEarlierChanges) {
  Graph fresh;
  Changes batch = {
      GraphChange::nodeCreated("type:a", Meta::type(), obj(R"({"key":"a","title":"A"})")),
      GraphChange::nodeCreated("type:b", Meta::type(), obj(R"({"key":"b","title":"B"})")),
      GraphChange::edgeCreated("rel:a.r.b", Meta::relation(), "type:a", "type:b", obj(R"({"key":"r","title":"R"})")),
      GraphChange::nodeCreated("n", "type:a", obj("{}")),
  };
  // Copied while still empty, so the reordered batch below starts from the same state as the first
  // run.
  Graph copy = fresh;
  GraphTransaction tx = fresh.perform(batch, 0.0625);
  ASSERT_EQ(tx.events.size(), 4u);
  // Moments are kept in whole milliseconds. 0.0625 is exact in binary, so 62.5 ms is a true tie
  // and goes up to 63; rounding to even would give 62. The negative moment further down goes to
  // -63, away from zero.
  for (const GraphEvent& event : tx.events) EXPECT_EQ(event.at(), 0.063);
  // The undo list runs backwards: the node made last is removed first, and the type it needs goes
  // last.
  EXPECT_EQ(tx.undo.front(), GraphChange::nodeRemoved("n"));
  EXPECT_EQ(tx.undo.back(), GraphChange::nodeRemoved("type:a"));

  // The node now comes before its type. A batch is checked in the order given and is not
  // rearranged, so the type is unknown at that point.
  Changes nodeFirst = {batch[3], batch[0], batch[1], batch[2]};
  EXPECT_EQ(failure(copy, nodeFirst), GraphError::unknownType("type:a"));
  EXPECT_EQ(copy.events().size(), 0u);

  GraphTransaction before1970 = copy.perform({batch[0]}, -0.0625);
  EXPECT_EQ(before1970.events[0].at(), -0.063);
  Graph untouched = copy;
  // A batch without changes is accepted, but it adds no event and leaves the graph equal to what
  // it was.
  GraphTransaction empty = copy.perform({}, 5);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(empty.events.empty());
  EXPECT_TRUE(copy == untouched);
  EXPECT_FALSE(tx.isEmpty());
  // Equal transactions hash alike: a second, identical batch on a copy.
  GraphTransaction again = copy.perform({batch[1]}, 0.0625);
  // Starts from the state that copy had before the previous batch, so the same batch at the same
  // moment must give an equal transaction.
  Graph other = untouched;
  EXPECT_EQ(other.perform({batch[1]}, 0.0625), again);
  EXPECT_EQ(GraphTransactionHash{}(other.perform({batch[2]}, 1)), GraphTransactionHash{}(copy.perform({batch[2]}, 1)));
}

TEST_F(PerformTest, NonFiniteNumbersNeverReachTheGraph) {
  const double inf = std::numeric_limits<double>::infinity();
  JSONObject values = obj(R"({"title":"x"})");
  // The infinity sits inside an array under a system key, so the check has to go down into nested
  // values and cannot leave out keys that the schemas ignore.
  values.set("_score", JSONValue(JSONValue::Array{JSONValue(1), JSONValue(inf)}));
  const Problems notFinite = {"число должно быть конечным"};
  // Checked before anything else: the identifier is already taken here.
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("T1", "type:task", values)}),
            GraphError::invalidValues("T1", notFinite));
  JSONObject patch;
  patch.set("done", JSONValue(std::nan("")));
  // There is no such node, yet the number is reported: this check comes before the lookup of the
  // element.
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched("nothing", patch)}),
            GraphError::invalidValues("nothing", notFinite));
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("e", "rel:task.owner.person", "T2", "P", patch)}),
            GraphError::invalidValues("e", notFinite));
  // A moment that is not finite would reach the journal as null.
  Graph before = graph;
  const Changes done = {GraphChange::nodePatched("T1", obj(R"({"done":true})"))};
  EXPECT_EQ(failure(graph, done, std::nan("")), GraphError::invalidValues("T1", notFinite));
  EXPECT_EQ(failure(graph, done, inf), GraphError::invalidValues("T1", notFinite));
  // The moment is finite itself, but in milliseconds it would pass the largest double, about
  // 1.8e308, so it is refused like infinity.
  EXPECT_EQ(failure(graph, done, 1.7e308), GraphError::invalidValues("T1", notFinite));
  EXPECT_TRUE(graph == before);
}

// Values nested deeper than a journal line can be read back would be stored,
// written, and then make the whole journal unreadable.
TEST_F(PerformTest, ValuesTooDeepForTheJournalAreRefused) {
  // Wraps the number 1 in the given count of arrays: two levels give [[1]].
  const auto nested = [](int levels) {
    JSONValue value(1);
    for (int i = 0; i < levels; ++i) value = JSONValue(JSONValue::Array{std::move(value)});
    return value;
  };
  const auto patch = [&](int levels) {
    JSONObject values;
    // A system key is used because the task schema forbids unlisted fields and would otherwise
    // refuse the patch for another reason.
    values.set("_deep", nested(levels));
    return Changes{GraphChange::nodePatched("T1", values)};
  };
  // The values object plus 508 arrays is the deepest a line can carry: the
  // event, the change and its payload add three levels, 512 in all.
  Graph deepest = graph;
  GraphTransaction tx = deepest.perform(patch(JSONValue::kMaxDepth - 4), 10);
  const std::string line = GraphStore::lines(tx.events);
  // The written line ends with a newline, which is cut off before parsing. Reading the event back
  // shows that the deepest accepted value survives the journal.
  EXPECT_EQ(GraphEvent::fromJSON(JSONValue::parse(std::string_view(line).substr(0, line.size() - 1))),
            tx.events[0]);

  Graph before = graph;
  // The first count is one array more than the deepest accepted value; the second is far beyond
  // the limit.
  for (int levels : {JSONValue::kMaxDepth - 3, 2 * JSONValue::kMaxDepth}) {
    EXPECT_EQ(failure(graph, patch(levels)), GraphError::invalidValues("T1", {"слишком глубокая вложенность"}));
    try {
      // The writer is called directly, without perform in front of it, to show that it refuses the
      // same depth on its own.
      GraphStore::lines({GraphEvent(1, patch(levels)[0])});
      ADD_FAILURE() << "the journal writer took " << levels << " levels";
    } catch (const GraphError& e) {
      EXPECT_EQ(e, GraphError::invalidValues("T1", {"слишком глубокая вложенность"}));
    }
  }
  EXPECT_TRUE(graph == before);
}

TEST_F(PerformTest, ValuesAreCheckedAgainstTheirSchemas) {
  // The expected problems come in a fixed order: missing required fields, then declared fields of
  // the wrong type, then unlisted ones. The system key _x is not reported.
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("T3", "type:task", obj(R"({"done":1,"_x":"free","other":2})"))}),
            GraphError::invalidValues(
                "T3", {"title: обязательно", "done: ожидался тип boolean", "other: такого поля нет"}));
  // A null in a patch deletes the field. The check runs on the values after the patch, so the
  // title is then missing.
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched("T1", obj(R"({"title":null})"))}),
            GraphError::invalidValues("T1", {"title: обязательно"}));
  // Deleting a system key is allowed, as no schema requires it.
  graph.perform({GraphChange::nodePatched("T1", obj(R"({"done":true,"_rank":null})"))}, 2);
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("o", "rel:task.owner.person", "T1", "P", obj(R"({"share":"x"})"))}),
            GraphError::invalidValues("o", {"share: ожидался тип number"}));
  graph.perform({GraphChange::edgeCreated("o", "rel:task.owner.person", "T1", "P", obj(R"({"share":1})"))}, 2);
  // Edge values are checked against the schema stored on their relation, for a patch as well as
  // for a creation.
  EXPECT_EQ(failure(graph, {GraphChange::edgePatched("o", obj(R"({"share":false})"))}),
            GraphError::invalidValues("o", {"share: ожидался тип number"}));
  // A type whose values break the type schema.
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("type:x", Meta::type(), obj(R"({"key":"X","title":""})"))}),
            GraphError::invalidValues("type:x", {"key: не подходит под шаблон", "title: короче 1"}));
}

TEST_F(PerformTest, PatternsFromStoredSchemasCannotHang) {
  // The type is accepted with both patterns as they are, even the one that is no valid expression;
  // they matter once a node of that type is checked.
  graph.perform({GraphChange::nodeCreated("type:code", Meta::type(), obj(R"({"key":"code","title":"Code",
                     "schema":{"properties":{"slow":{"type":"string","pattern":"^(a+)+$"},
                                             "broken":{"type":"string","pattern":"(["}}}})"))},
                2);
  JSONObject slow;
  // The final mark prevents a match, and the 48 letters before it can be split into groups in 2 to
  // the power 47 ways. A matcher that tried each split would not finish, so the refusal has to
  // come without such a search.
  slow.set("slow", JSONValue(std::string(48, 'a') + "!"));
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("c1", "type:code", slow)}),
            GraphError::invalidValues("c1", {"slow: не подходит под шаблон"}));
  // A pattern that cannot be compiled matches nothing, so any text in that field is refused, even
  // this one.
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("c2", "type:code", obj(R"({"broken":"["})"))}),
            GraphError::invalidValues("c2", {"broken: не подходит под шаблон"}));
  // The costly pattern still accepts a text that does match, so it is not simply turned off.
  graph.perform({GraphChange::nodeCreated("c3", "type:code", obj(R"({"slow":"aaa"})"))}, 3);
}

TEST_F(PerformTest, IdentifiersTypesAndEnds) {
  // A removed node keeps its identifier, so T2 cannot be created again; as the end of an edge,
  // further down, it counts as unknown.
  graph.perform({GraphChange::nodeRemoved("T2")}, 2);
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("T2", "type:task", obj(R"({"title":"again"})"))}),
            GraphError::duplicate("T2"));
  // Nodes and edges share one set of identifiers: a node may not take the name of an edge.
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("B>T1", "type:board", obj("{}"))}), GraphError::duplicate("B>T1"));
  // T1 exists, but it is a task and not a type, so it cannot serve as one.
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("X", "T1", obj("{}"))}), GraphError::unknownType("T1"));
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("e", "rel:board.tasks.task", "B", "T2", obj("{}"))}),
            GraphError::unknown("T2"));
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("e", "rel:nothing", "B", "T1", obj("{}"))}),
            GraphError::unknownRelation("rel:nothing"));
  // The ends are swapped. Both nodes are live, but their types do not fit the relation's
  // direction.
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("e", "rel:board.tasks.task", "T1", "B", obj("{}"))}),
            GraphError::wrongEndpoints("rel:board.tasks.task", "type:board", "type:task"));
  // A relation is itself an edge between types, so its own ends are checked too: T1 is a task and
  // cannot be one.
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("rel:x", Meta::relation(), "type:task", "T1",
                                                     obj(R"({"key":"x","title":"X"})"))}),
            GraphError::wrongEndpoints(Meta::relation(), Meta::type(), Meta::type()));
  // A relation from "meta:type" takes a source of any type.
  graph.perform({GraphChange::edgeCreated("rel:*.note.person", Meta::relation(), Meta::type(), "type:person",
                                          obj(R"({"key":"note","title":"Note","many":true})")),
                 GraphChange::edgeCreated("n1", "rel:*.note.person", "B", "P", obj("{}")),
                 GraphChange::edgeCreated("n2", "rel:*.note.person", "T1", "P", obj("{}"))},
                3);
}

TEST_F(PerformTest, UniqueKeys) {
  // The identifier type:task2 is free, but the key inside the values is taken; keys are kept
  // unique apart from identifiers.
  const Problems taskTaken = {"key: тип «task» уже есть"};
  EXPECT_EQ(failure(graph, {GraphChange::nodeCreated("type:task2", Meta::type(), obj(R"({"key":"task","title":"T"})"))}),
            GraphError::invalidValues("type:task2", taskTaken));
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched("type:task", obj(R"({"key":"board"})"))}),
            GraphError::invalidValues("type:task", {"key: тип «board» уже есть"}));
  // No other type holds "chore"; the patch is refused because the key of an existing type cannot
  // change.
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched("type:task", obj(R"({"key":"chore"})"))}),
            GraphError::invalidValues("type:task", {"key: ключ типа неизменен"}));
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched("type:task", obj(R"({"key":null})"))}),
            GraphError::invalidValues("type:task", {"key: обязательно"}));
  // Writing the same key again is no change of key, so this patch passes along with its new title.
  graph.perform({GraphChange::nodePatched("type:task", obj(R"({"key":"task","title":"Tasks"})"))}, 2);

  const Problems relationTaken = {"key: связь «tasks» у типа уже есть"};
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("rel:other", Meta::relation(), "type:board", "type:task",
                                                     obj(R"({"key":"tasks","title":"Other"})"))}),
            GraphError::invalidValues("rel:other", relationTaken));
  // The same key from the same source type is accepted here because the target type differs. A
  // clash needs the same source type, key and target type together.
  graph.perform({GraphChange::edgeCreated("rel:board.tasks.person", Meta::relation(), "type:board", "type:person",
                                          obj(R"({"key":"tasks","title":"Other"})"))},
                2);
  EXPECT_EQ(failure(graph, {GraphChange::edgePatched("rel:board.tasks.person", obj(R"({"key":"people"})"))}),
            GraphError::invalidValues("rel:board.tasks.person", {"key: ключ связи неизменен"}));

  // Once the holder of a key is removed, the key is free.
  graph.perform({GraphChange::nodeRemoved("P"), GraphChange::edgeRemoved("rel:board.tasks.person"),
                 GraphChange::edgeRemoved("rel:task.owner.person"), GraphChange::nodeRemoved("type:person"),
                 GraphChange::nodeCreated("type:human", Meta::type(), obj(R"({"key":"person","title":"Human"})"))},
                3);
}

TEST_F(PerformTest, RestoringATypeOrRelationCannotDuplicateALiveKey) {
  // The old type is taken apart from the outside in: P and the owner relation go before
  // type:person, since a type still in use cannot be removed. The new type can then take over the
  // key.
  graph.perform({GraphChange::nodeRemoved("P"), GraphChange::edgeRemoved("rel:task.owner.person"),
                 GraphChange::nodeRemoved("type:person"),
                 GraphChange::nodeCreated("type:human", Meta::type(), obj(R"({"key":"person","title":"Human"})")),
                 GraphChange::edgeCreated("rel:task.owner2.human", Meta::relation(), "type:task", "type:human",
                                          obj(R"({"key":"owner","title":"Owner"})"))},
                2);
  Graph before = graph;
  EXPECT_EQ(failure(graph, {GraphChange::nodeRestored("type:person")}),
            GraphError::invalidValues("type:person", {"key: тип «person» уже есть"}));
  EXPECT_TRUE(graph == before);
  // Relation "owner" from task to human is held; restoring the old relation
  // once its end type is back would give two "owner" relations task -> person.
  graph.perform({GraphChange::nodePatched("type:human", obj(R"({"title":"H"})"))}, 3);
  // With type:human gone its key is free, so type:person can come back. The new owner3 relation
  // then takes the place of the removed owner relation, with the same ends and key.
  graph.perform({GraphChange::edgeRemoved("rel:task.owner2.human"), GraphChange::nodeRemoved("type:human"),
                 GraphChange::nodeRestored("type:person"),
                 GraphChange::edgeCreated("rel:task.owner3.person", Meta::relation(), "type:task", "type:person",
                                          obj(R"({"key":"owner","title":"Owner"})"))},
                4);
  EXPECT_EQ(failure(graph, {GraphChange::edgeRestored("rel:task.owner.person")}),
            GraphError::invalidValues("rel:task.owner.person", {"key: связь «owner» у типа уже есть"}));
  // Without a conflict both restores pass.
  graph.perform({GraphChange::edgeRemoved("rel:task.owner3.person"), GraphChange::edgeRestored("rel:task.owner.person")}, 5);
}

// The built-in items refuse each kind of change tried here, patch, retype, removal and restore,
// before their values or state matter.
TEST_F(PerformTest, MetaItemsAreReadOnly) {
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched(Meta::type(), obj(R"({"title":"X"})"))}),
            GraphError::metaIsReadOnly(Meta::type()));
  EXPECT_EQ(failure(graph, {GraphChange::nodeRetyped(Meta::type(), "type:task")}), GraphError::metaIsReadOnly(Meta::type()));
  EXPECT_EQ(failure(graph, {GraphChange::nodeRemoved(Meta::type())}), GraphError::metaIsReadOnly(Meta::type()));
  EXPECT_EQ(failure(graph, {GraphChange::edgeRestored(Meta::relation())}), GraphError::metaIsReadOnly(Meta::relation()));
  // A node cannot be turned into a type by retyping, nor, on the next line, a type into an
  // ordinary node. The error names the node, not the built-in type.
  EXPECT_EQ(failure(graph, {GraphChange::nodeRetyped("T1", Meta::type())}), GraphError::metaIsReadOnly("T1"));
  EXPECT_EQ(failure(graph, {GraphChange::nodeRetyped("type:task", "type:board")}), GraphError::metaIsReadOnly("type:task"));
}

TEST_F(PerformTest, RemovalInUseAndCardinality) {
  // Board B and the tasks relation both still need this type; in the same way edge B>T1 keeps its
  // relation in use.
  EXPECT_EQ(failure(graph, {GraphChange::nodeRemoved("type:board")}), GraphError::inUse("type:board"));
  EXPECT_EQ(failure(graph, {GraphChange::edgeRemoved("rel:board.tasks.task")}), GraphError::inUse("rel:board.tasks.task"));
  // Each step frees the next: the edge, then its relation, then the board, then its type. One
  // batch can do this because each change sees those before it.
  graph.perform({GraphChange::edgeRemoved("B>T1"), GraphChange::edgeRemoved("rel:board.tasks.task"),
                 GraphChange::nodeRemoved("B"), GraphChange::nodeRemoved("type:board")},
                2);

  graph.perform({GraphChange::edgeCreated("o1", "rel:task.owner.person", "T1", "P", obj("{}"))}, 3);
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("o2", "rel:task.owner.person", "T1", "P", obj("{}"))}),
            GraphError::cardinality("rel:task.owner.person", "T1"));
  // Only the source is limited, so P can own T2 as well as T1.
  graph.perform({GraphChange::edgeCreated("o3", "rel:task.owner.person", "T2", "P", obj("{}"))}, 3);
  // Removing the old owner first frees the place, so both changes fit in one batch. In the reverse
  // order the new edge would be a second owner.
  graph.perform({GraphChange::edgeRemoved("o1"), GraphChange::edgeCreated("o2", "rel:task.owner.person", "T1", "P", obj("{}"))}, 4);
  // Restoring an edge counts against the limit just as creating one does, and o2 now holds the
  // place.
  EXPECT_EQ(failure(graph, {GraphChange::edgeRestored("o1")}), GraphError::cardinality("rel:task.owner.person", "T1"));
  // An edge whose end is removed is not live: it cannot be edited.
  graph.perform({GraphChange::nodeRemoved("P")}, 5);
  EXPECT_EQ(failure(graph, {GraphChange::edgePatched("o2", obj("{}"))}), GraphError::unknown("o2"));
  EXPECT_EQ(failure(graph, {GraphChange::edgeRemoved("o2")}), GraphError::unknown("o2"));
}

// Restores that would leave an edge of a single-edge relation beside another
// live one from the same source, or an edge that is still not live (so that
// its own inverse could not run), are refused. From the fixture with a second
// person Q and the owner edge o1 from T1 to P.
TEST_F(PerformTest, RestoresThatCannotHoldAreRefused) {
  const GraphID owner("rel:task.owner.person");
  graph.perform({GraphChange::nodeCreated("Q", "type:person", obj("{}")),
                 GraphChange::edgeCreated("o1", owner, "T1", "P", obj("{}"))},
                2);
  // One refused restore: the batches that lead up to it, the batch to refuse, and the error
  // expected. The name is printed when the case fails.
  struct Case {
    const char* name;
    std::vector<Changes> before;  // accepted batches, in order
    Changes restore;
    GraphError error;
  };
  const auto toQ = [&](const char* id, const char* from) { return GraphChange::edgeCreated(id, owner, from, "Q", obj("{}")); };
  // How two owners can hide: removing P takes o1 out of the count, so o2 to Q is accepted.
  // Removing T1 puts both edges out of use, and P can then come back. Restoring T1 would make o1
  // and o2 live together, so it is the last restore that has to be refused.
  const std::vector<Case> cases = {
      {"the target comes back while its source holds another owner",
       {{GraphChange::nodeRemoved("P")}, {toQ("o2", "T1")}},
       {GraphChange::nodeRestored("P")},
       GraphError::cardinality(owner, "T1")},
      {"the same, later in one batch",
       {{GraphChange::nodeRemoved("P")}},
       {toQ("o2", "T1"), GraphChange::nodeRestored("P")},
       GraphError::cardinality(owner, "T1")},
      {"the source comes back with two owners whose targets came back while it was gone",
       {{GraphChange::nodeRemoved("P")}, {toQ("o2", "T1")}, {GraphChange::nodeRemoved("T1")},
        {GraphChange::nodeRestored("P")}},
       {GraphChange::nodeRestored("T1")},
       GraphError::cardinality(owner, "T1")},
      {"an edge whose target is removed",
       {{GraphChange::edgeRemoved("o1")}, {GraphChange::nodeRemoved("P")}},
       {GraphChange::edgeRestored("o1")},
       GraphError::unknown("P")},
      {"an edge whose source is removed",
       {{GraphChange::edgeRemoved("o1"), GraphChange::nodeRemoved("T1")}},
       {GraphChange::edgeRestored("o1")},
       GraphError::unknown("T1")},
      {"an edge whose ends are both removed: the source is named",
       {{GraphChange::edgeRemoved("o1"), GraphChange::nodeRemoved("P"), GraphChange::nodeRemoved("T1")}},
       {GraphChange::edgeRestored("o1")},
       GraphError::unknown("T1")},
      {"an edge whose end goes earlier in the same batch",
       {{GraphChange::edgeRemoved("o1")}},
       {GraphChange::nodeRemoved("P"), GraphChange::edgeRestored("o1")},
       GraphError::unknown("P")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy of the prepared graph, so that its setup cannot reach the
    // next case.
    Graph g = graph;
    double at = 3;
    for (const Changes& batch : c.before) g.perform(batch, at++);
    // Taken after the setup, so the comparison at the end covers just the refused restore.
    const Graph before = g;
    try {
      g.perform(c.restore, at);
      ADD_FAILURE() << "the restore passed";
    } catch (const GraphError& error) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(g == before);
  }

  // Without the second edge, or with both ends live, the restores pass and
  // their undo lists run.
  const std::vector<std::pair<std::vector<Changes>, Changes>> passing = {
      {{{GraphChange::nodeRemoved("P")}, {toQ("o2", "T1")}, {GraphChange::edgeRemoved("o2")}},
       {GraphChange::nodeRestored("P")}},
      {{{GraphChange::nodeRemoved("P")}, {toQ("o2", "T2")}}, {GraphChange::nodeRestored("P")}},
      {{{GraphChange::edgeRemoved("o1"), GraphChange::nodeRemoved("P")}, {GraphChange::nodeRestored("P")}},
       {GraphChange::edgeRestored("o1")}},
      // Many boards' edges may point at one task: only the source is limited.
      {{{GraphChange::nodeRemoved("T1")}}, {GraphChange::nodeRestored("T1")}},
  };
  // Runs the setup on a fresh copy and then the restore, whose undo list is performed straight
  // away.
  for (const auto& [setup, restore] : passing) {
    Graph g = graph;
    double at = 3;
    for (const Changes& batch : setup) g.perform(batch, at++);
    const GraphTransaction tx = g.perform(restore, at++);
    // The limit is checked on both tasks because the second entry gives o2 to T2, not to T1.
    EXPECT_LE(g.outgoing("T1", owner).size(), 1u);
    EXPECT_LE(g.outgoing("T2", owner).size(), 1u);
    EXPECT_TRUE(g.edge("o1").has_value());
    // Performing the undo list shows that the restore left elements its own inverse can act on.
    EXPECT_NO_THROW(g.perform(tx.undo, at));
  }
}

TEST_F(PerformTest, PatchOfANodeWhoseTypeIsRemoved) {
  graph.perform({GraphChange::nodeCreated("type:tmp", Meta::type(), obj(R"({"key":"tmp","title":"Tmp"})")),
                 GraphChange::nodeCreated("x", "type:tmp", obj("{}"))},
                2);
  // The structural layer lets a type go while its node lives (as a replayed
  // journal may); perform then refuses edits of that node.
  graph.apply(GraphEvent(3, GraphChange::nodeRemoved("type:tmp")));
  // The patch fits any free schema, but with the type gone there is nothing to check it against,
  // so it is refused by naming the type.
  EXPECT_EQ(failure(graph, {GraphChange::nodePatched("x", obj(R"({"a":1})"))}), GraphError::unknownType("type:tmp"));
  // The removal is accepted without a live type; the restore after it is not, and with it the
  // whole batch falls.
  EXPECT_EQ(failure(graph, {GraphChange::nodeRemoved("x"), GraphChange::nodeRestored("x")}),
            GraphError::unknownType("type:tmp"));
}

TEST_F(PerformTest, Retype) {
  // The schema requires a field, "when", that it does not declare among its properties, so a
  // missing field can be told apart from one of the wrong type.
  graph.perform({GraphChange::nodeCreated("type:chore", Meta::type(), obj(R"({"key":"chore","title":"Chore",
                     "schema":{"properties":{"title":{"type":"string"}},"required":["title","when"],
                     "additionalProperties":false}})")),
                 GraphChange::nodeCreated("type:note", Meta::type(), obj(R"({"key":"note","title":"Note"})"))},
                2);
  // Members outside the new type's properties are not reported; its required
  // members must be present.
  graph.perform({GraphChange::nodePatched("T2", obj(R"({"done":true})"))}, 3);
  // T2 has a title and "done". The latter is unlisted in the new type but is not reported; the
  // missing "when" is.
  EXPECT_EQ(failure(graph, {GraphChange::nodeRetyped("T2", "type:chore")}),
            GraphError::invalidValues("T2", {"when: обязательно"}));
  // T1 sits in board B by a relation whose target must be a task.
  EXPECT_EQ(failure(graph, {GraphChange::nodeRetyped("T1", "type:note")}),
            GraphError::wrongEndpoints("rel:board.tasks.task", "type:board", "type:task"));
  graph.perform({GraphChange::edgeCreated("o", "rel:task.owner.person", "T2", "P", obj("{}"))}, 3);
  // The edges that leave the node are checked as well as those that arrive: here T2 is the source
  // of the owner edge.
  EXPECT_EQ(failure(graph, {GraphChange::nodeRetyped("T2", "type:note")}),
            GraphError::wrongEndpoints("rel:task.owner.person", "type:task", "type:person"));
  // Retyping to the type a node already has is accepted and recorded as one event, and its inverse
  // is the same change.
  GraphTransaction same = graph.perform({GraphChange::nodeRetyped("T1", "type:task")}, 4);
  EXPECT_EQ(same.events.size(), 1u);
  EXPECT_EQ(same.undo, Changes{GraphChange::nodeRetyped("T1", "type:task")});
  // The edge has to go first, as it needs P to be a person. After the retype P no longer fits as
  // an owner, which the next check shows.
  graph.perform({GraphChange::edgeRemoved("o"), GraphChange::nodeRetyped("P", "type:note")}, 5);
  EXPECT_EQ(failure(graph, {GraphChange::edgeCreated("o2", "rel:task.owner.person", "T1", "P", obj("{}"))}),
            GraphError::wrongEndpoints("rel:task.owner.person", "type:task", "type:person"));
}

TEST_F(PerformTest, InverseOfAPatch) {
  graph.perform({GraphChange::nodeCreated("type:free", Meta::type(), obj(R"({"key":"free","title":"Free"})")),
                 GraphChange::nodeCreated("n", "type:free", obj(R"({"a":1})"))},
                2);
  // The inverse is worked out from the current values without performing anything: "a" was 1, so
  // it is set back to 1, and "b" was absent, so a null deletes it. The note "why" is not carried
  // over.
  EXPECT_EQ(graph.inverse(GraphChange::nodePatched("n", obj(R"({"a":2,"b":5})"), "why")),
            GraphChange::nodePatched("n", obj(R"({"a":1,"b":null})")));
  // Without the node there are no old values to return to, so there is no inverse.
  EXPECT_EQ(graph.inverse(GraphChange::nodePatched("none", obj(R"({"a":2})"))), std::nullopt);
  EXPECT_EQ(graph.inverse(GraphChange::nodeRetyped("n", "type:task")), GraphChange::nodeRetyped("n", "type:free"));
  // Neither the edge nor its relation exists here. The inverse of a creation or removal needs just
  // the identifier, so it is given all the same.
  EXPECT_EQ(graph.inverse(GraphChange::edgeCreated("e", "r", "a", "b", obj("{}"))), GraphChange::edgeRemoved("e"));
  EXPECT_EQ(graph.inverse(GraphChange::edgeRemoved("e")), GraphChange::edgeRestored("e"));
}

// Each live element's type, ends and values (as a set of members).
std::map<std::string, std::string> snapshot(const Graph& graph) {
  // Removed elements are left out on purpose: undoing a creation leaves the element held but
  // removed, so the whole graphs would differ where their live parts agree.
  std::map<std::string, std::string> out;
  auto values = [](const JSONObject& object) {
    std::map<std::string, std::string> sorted;
    // Sorted by key, because a field that was deleted and set again may end up in another place,
    // and the order of values counts in node equality.
    for (const JSONObject::Entry& e : object) sorted[e.key] = e.value.serialized();
    std::string text;
    for (const auto& [k, v] : sorted) text += k + "=" + v + ";";
    return text;
  };
  for (const Node& node : graph.liveNodes()) out[node.id.rawValue()] = node.type.rawValue() + " " + values(node.values);
  for (const Edge& edge : graph.liveEdges()) {
    out[edge.id.rawValue()] = edge.type.rawValue() + " " + edge.from.rawValue() + ">" + edge.to.rawValue() + " " +
                              values(edge.values);
  }
  return out;
}

TEST_F(PerformTest, UndoListRestoresTheGraphExactly) {
  graph.perform({GraphChange::edgeCreated("o", "rel:task.owner.person", "T2", "P", obj(R"({"share":1})"))}, 2);
  const auto before = snapshot(graph);
  // The batch mixes the kinds of change and has steps that depend on each other: T1 is patched
  // twice, o2 takes the place that o leaves, and N is retyped from a type made in the same batch.
  // Undone in any careless order, such steps would fail or leave old values behind.
  GraphTransaction tx = graph.perform(
      {GraphChange::nodePatched("T1", obj(R"({"title":"renamed","done":true,"_rank":null})"), "note"),
       GraphChange::nodeCreated("T3", "type:task", obj(R"({"title":"three"})")),
       GraphChange::edgeCreated("B>T3", "rel:board.tasks.task", "B", "T3", obj("{}")),
       GraphChange::edgeRemoved("o"),
       GraphChange::edgeCreated("o2", "rel:task.owner.person", "T2", "P", obj("{}")),
       GraphChange::nodePatched("T1", obj(R"({"done":false})")),
       GraphChange::nodeCreated("type:note", Meta::type(), obj(R"({"key":"note","title":"Note"})")),
       GraphChange::nodeCreated("N", "type:note", obj(R"({"title":"n"})")),
       GraphChange::nodeRetyped("N", "type:task"),
       GraphChange::edgePatched("B>T1", obj(R"({"x":1})")),
       GraphChange::nodeRemoved("T2")},
      3);
  ASSERT_EQ(tx.events.size(), 11u);
  ASSERT_EQ(tx.undo.size(), 11u);
  // Makes sure the batch changed something, or the comparison after the undo would prove nothing.
  ASSERT_NE(snapshot(graph), before);
  // The list is already in the order in which it has to run, so it is performed as it stands and
  // passes the same checks as any batch.
  graph.perform(tx.undo, 4);
  EXPECT_EQ(snapshot(graph), before);
}
// Random batches over the fixture's types and relations (and a single-edge
// relation between people, self-loops allowed), most of them refused. Every
// accepted batch keeps each source at one live edge of a single-edge
// relation, and its undo list, performed at once, runs and brings back every
// live element as it was; at the end the undo lists of all accepted batches,
// last batch first, run and bring back the graph the batches started from.
TEST_F(PerformTest, EveryUndoListOfRandomAcceptedBatchesRuns) {
  graph.perform({GraphChange::edgeCreated("rel:person.mentor.person", Meta::relation(), "type:person", "type:person",
                                          obj(R"({"key":"mentor","title":"Mentor"})"))},
                2);
  const std::vector<GraphID> types = {"type:board", "type:task", "type:person"};
  const std::vector<GraphID> relations = {"rel:board.tasks.task", "rel:task.owner.person", "rel:person.mentor.person"};
  // The lists also hold a type and, below, a relation, so random changes reach the definitions
  // while other elements depend on them.
  std::vector<GraphID> nodes = {"B", "T1", "T2", "P", "type:person"};
  std::vector<GraphID> edges = {"B>T1", "rel:task.owner.person"};
  // The seed is fixed and the standard defines this generator's output, so a failing round comes
  // back on each run.
  std::mt19937 random(20261216);
  // True about once in the given number of draws: chance(4) holds for about a quarter of them.
  auto chance = [&](int in) { return random() % in == 0; };
  // The list must not be empty, since its size is the divisor.
  auto pick = [&](const auto& list) { return list[random() % list.size()]; };
  // Mostly an element in the state the change needs, sometimes any.
  auto pickNode = [&](bool live, const std::optional<GraphID>& type = std::nullopt) {
    std::vector<GraphID> fitting;
    for (const GraphID& id : nodes) {
      // An identifier from a refused batch stays in the list without an element behind it, so the
      // lookup can give null.
      const Node* node = graph.nodes().find(id);
      if (node && node->isRemoved() != live && (!type || node->type == *type)) fitting.push_back(id);
    }
    // About a quarter of the draws ignore the wanted state, which keeps refused changes in the
    // mix.
    return fitting.empty() || chance(4) ? pick(nodes) : pick(fitting);
  };
  auto pickEdge = [&](bool live) {
    std::vector<GraphID> fitting;
    for (const GraphID& id : edges) {
      const Edge* edge = graph.edges().find(id);
      // For an edge this asks about its ends as well, so a removed end makes it a candidate for a
      // restore.
      if (edge && graph.isLive(*edge) == live) fitting.push_back(id);
    }
    return fitting.empty() || chance(4) ? pick(edges) : pick(fitting);
  };
  // Values, or a patch (whose nulls delete). A stored null is left out: a
  // merge patch cannot bring one back once a patch deleted it.
  auto values = [&](bool patch) {
    // The empty title breaks the minimum length that the task schema sets, so some task values are
    // refused.
    static const char* kTitles[] = {"a", "b", "c", ""};
    JSONObject out;
    if (!chance(8)) out.set("title", JSONValue(kTitles[random() % 4]));
    if (chance(3)) out.set("done", JSONValue(chance(2)));
    // Nulls are drawn just for patches, where they delete the field.
    if (chance(3)) out.set("_rank", patch && chance(2) ? JSONValue() : JSONValue(double(random() % 9)));
    return out;
  };
  int created = 0;
  // Each draw is its own statement, so that every compiler makes the same
  // history (the order in which a call's arguments are evaluated is not).
  auto change = [&]() -> GraphChange {
    switch (random() % 9) {
      case 0: {
        // The counter rises even when the batch is refused and is shared with the edges, so no
        // number is given out twice.
        nodes.push_back(GraphID("n" + std::to_string(++created)));
        JSONObject given = values(false);
        const GraphID type = pick(types);
        return GraphChange::nodeCreated(nodes.back(), type, std::move(given));
      }
      case 1: {
        JSONObject patch = values(true);
        return GraphChange::nodePatched(pickNode(true), std::move(patch));
      }
      case 2: {
        const GraphID type = pick(types);
        return GraphChange::nodeRetyped(pickNode(true), type);
      }
      case 3:
        return GraphChange::nodeRemoved(pickNode(true));
      case 4:
        return GraphChange::nodeRestored(pickNode(false));
      case 5: {
        const GraphID relation = pick(relations);
        // A removed relation is still held, so the lookup finds it in any state. The reference
        // stays good because the graph does not change while a batch is being drawn.
        const Edge& declared = *graph.edges().find(relation);
        edges.push_back(GraphID("e" + std::to_string(++created)));
        // The ends are chosen from the graph as it was before the batch, so an earlier change in
        // the same batch can still make this edge invalid.
        const GraphID to = pickNode(true, declared.to);
        const GraphID from = pickNode(true, declared.from);
        return GraphChange::edgeCreated(edges.back(), relation, from, to, obj("{}"));
      }
      case 6:
        // The number fits the owner relation's schema, but the patch is refused if the draw falls
        // on a relation itself, whose values may not have such a field.
        return GraphChange::edgePatched(pickEdge(true), obj(R"({"share":2})"));
      case 7:
        return GraphChange::edgeRemoved(pickEdge(true));
      default:
        return GraphChange::edgeRestored(pickEdge(false));
    }
  };
  // Looks at the two relations without "many"; a board may hold several tasks, so that relation is
  // left out.
  auto singleEdgesHold = [&](const Graph& g) {
    for (const Node& node : g.liveNodes()) {
      for (const char* relation : {"rel:task.owner.person", "rel:person.mentor.person"}) {
        if (g.outgoing(node.id, GraphID(relation)).size() > 1) return false;
      }
    }
    return true;
  };

  const auto start = snapshot(graph);
  std::vector<GraphTransaction> accepted;
  double at = 10;
  for (int round = 0; round < 400; ++round) {
    Changes batch;
    // Half of the batches have one change and the rest have two to four. The count is drawn once,
    // before the loop starts.
    for (std::size_t k = chance(2) ? 1 : 2 + random() % 3; k > 0; --k) batch.push_back(change());
    const Graph before = graph;
    GraphTransaction tx;
    try {
      // The moment moves on even if the batch is refused, so later batches keep rising dates.
      tx = graph.perform(batch, at++);
    } catch (const GraphError&) {
      // A refused batch must leave no trace, even if some of its changes were valid.
      ASSERT_TRUE(graph == before);
      continue;
    }
    SCOPED_TRACE(testing::Message() << "batch " << round << ":\n" << GraphStore::lines(tx.events));
    ASSERT_TRUE(singleEdgesHold(graph));
    // The undo runs on a copy, so the main graph keeps the batch and the history grows for the
    // final run.
    Graph undone = graph;
    ASSERT_NO_THROW(undone.perform(undo(tx, undone), at++));
    ASSERT_EQ(snapshot(undone), snapshot(before));
    accepted.push_back(std::move(tx));
  }
  // If nearly all batches were refused, the checks inside the loop would have had little to work
  // on.
  EXPECT_GT(accepted.size(), 100u);
  // Each undo list expects the state right after its own batch, so the batches are taken back from
  // the last to the first.
  for (auto tx = accepted.rbegin(); tx != accepted.rend(); ++tx) {
    ASSERT_NO_THROW(graph.perform(undo(*tx, graph), at++)) << GraphStore::lines(tx->events);
  }
  // Compares live elements, since the created ones that were undone remain in the graph as
  // removed.
  EXPECT_EQ(snapshot(graph), start);
}
}  // namespace
}  // namespace ovra
