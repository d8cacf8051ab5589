// The flow translator: board events turned into graph changes on the fresh
// base workspace, compared change by change (random identifiers aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/flow_translator.h"
#include "board/ovra_graph_board.h"
#include "flow_fixture.h"
#include "model/task_date.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::relation;
using testing::taskID;
using testing::uuid;

// A change with the identifiers that the translator makes at random blanked
// (the edge of an edgeCreated; both ends of a nodeCreated of a comment/note
// are compared through `text` only).
GraphChange shape(const GraphChange& change) {
  // The cast gives null for other kinds of change, so those pass through untouched and their
  // identifiers are still compared exactly.
  if (const auto* edge = change.as<GraphChange::EdgeCreated>()) {
    return GraphChange::edgeCreated(GraphID("*"), edge->type, edge->from, edge->to, edge->values);
  }
  return change;
}
std::vector<GraphChange> shapes(const std::vector<GraphChange>& changes) {
  // The order is kept, so a comparison of two shaped lists also checks the order in which the
  // changes are planned.
  std::vector<GraphChange> result;
  for (const GraphChange& change : changes) result.push_back(shape(change));
  return result;
}

// Calls the translator only for the error it throws and hands that error back, so a test can
// compare its kind and its argument in one EXPECT_EQ.
OvraCoreError translateError(const OvraGraph& view, const std::vector<JournalEvent>& events, const GraphID& scope,
                             const Board& after, std::optional<GraphID> target = std::nullopt) {
  try {
    view.changes(events, scope, after, target);
  } catch (const OvraCoreError& error) {
    return error;
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value must still be
  // returned. No test here expects emptyTitle, so the caller's comparison fails as well.
  ADD_FAILURE() << "no OvraCoreError";
  return OvraCoreError::emptyTitle();
}

// Builds an event without running a Board operation, which lets a test name items and types that
// the board does not have.
JournalEvent at(Date moment, Change change) { return JournalEvent(moment, std::move(change)); }

// The node identifier of the task that events call uuid(1). Tests use uuid(1) inside events and X
// inside the expected graph changes.
const GraphID X = taskID(1);

// GoogleTest makes a new fixture for each test, so every test starts from its own workspace and
// may change the graph freely.
class TranslatorTest : public ::testing::Test {
 protected:
  // Projects the board from the graph on every call. A Board kept from an earlier call does not
  // follow later changes to the workspace, so tests call this again after performing some.
  Board main() const { return ws.view().board(Markup::mainBoard); }
  // Plans one event and performs nothing. The board passed as the state after the event is the
  // current projection, to which the change was never applied. A test that needs a value the
  // operation itself sets, such as the first start, must run the operation on a Board instead.
  std::vector<GraphChange> translate(Change change, const GraphID& scope = Markup::mainBoard) const {
    return ws.view().changes(std::vector<JournalEvent>{at(ws.now() + 1, std::move(change))}, scope, main());
  }
  // Adds a person and links it to the workspace in one batch, with the node ahead of the edge that
  // points to it.
  void person(const std::string& id) {
    ws.perform({GraphChange::nodeCreated(GraphID(id), Meta::typeID("person"), JSONObject{{"title", JSONValue(id)}}),
                GraphChange::edgeCreated(GraphID("e:" + id), relation("workspace", "people", "person"), Markup::root,
                                         GraphID(id), {})});
  }
  FlowWorkspace ws;
};

// Four values take four paths: "notes" is plain and lands on the node, "assignee" names an
// existing person and becomes an edge, "project" names a node that does not exist and leaves no
// trace, and the null "zeta" is dropped.
TEST_F(TranslatorTest, AddedSortsPlainValuesFromReferences) {
  person("p1");
  Change::Values values{{"notes", JSONValue("n")},
                        {"assignee", JSONValue("p1")},
                        {"project", JSONValue("missing")},
                        {"zeta", JSONValue()}};
  std::vector<GraphChange> changes = translate(Change::Added{uuid(1), "Buy", values, std::nullopt});
  EXPECT_EQ(shapes(changes),
            (std::vector<GraphChange>{
                GraphChange::nodeCreated(X, testing::taskType(),
                                         JSONObject{{"title", JSONValue("Buy")}, {"stage", JSONValue("queue")},
                                                    {"notes", JSONValue("n")}}),
                GraphChange::edgeCreated(GraphID("*"), relation("board", "tasks", "task"), Markup::mainBoard, X, {}),
                GraphChange::edgeCreated(GraphID("*"), relation("task", "assignee", "person"), X, GraphID("p1"), {}),
            }));
  // The shaped comparison hides the new edge's identifier, so it is checked here on the raw
  // change: it must parse as a UUID and be spelled exactly as uuidString() spells it.
  EXPECT_EQ(changes[1].as<GraphChange::EdgeCreated>()->id.uuid()->uuidString(),
            changes[1].as<GraphChange::EdgeCreated>()->id.rawValue());
}

TEST_F(TranslatorTest, AddedFallsBackToTheTargetsDefaultTaskType) {
  std::vector<GraphChange> changes = translate(Change::Added{uuid(1), "t", std::nullopt, std::string("nope")});
  // Just the node and its membership edge. The assertion is fatal because the next line indexes
  // the list.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], GraphChange::nodeCreated(X, testing::taskType(),
                                                 JSONObject{{"title", JSONValue("t")}, {"stage", JSONValue("queue")}}));
  // An admitted key chooses its type.
  changes = translate(Change::Added{uuid(1), "t", std::nullopt, std::string("event")});
  EXPECT_EQ(changes[0].as<GraphChange::NodeCreated>()->type, Meta::typeID("event"));
}

// An event naming no type takes the board's default type, not its first one.
TEST_F(TranslatorTest, AnEventNamingNoTypeTakesTheBoardsDefaultType) {
  ws.addTask(X);
  ws.patch(Markup::mainBoard, JSONObject{{"_taskType", JSONValue("event")}});
  // Guards the test's premise: "task" is still listed first, so code that took the first type
  // would give "task" and fail below.
  ASSERT_EQ(main().types.ids(), (std::vector<std::string>{"task", "event"}));
  std::vector<GraphChange> added = translate(Change::Added{uuid(2), "t", std::nullopt, std::nullopt});
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(added[0].as<GraphChange::NodeCreated>()->type, Meta::typeID("event"));
  std::vector<GraphChange> retyped = translate(Change::Retyped{uuid(1), std::nullopt});
  // Counted rather than compared as a whole list, because a retype also removes and recreates the
  // membership edge around this change.
  EXPECT_EQ(std::count(retyped.begin(), retyped.end(), GraphChange::nodeRetyped(X, Meta::typeID("event"))), 1);
}

TEST_F(TranslatorTest, AddedFailures) {
  // A board type that admits no task type.
  ws.perform({GraphChange::nodeCreated(Meta::typeID("shelf"), Meta::type(),
                                       JSONObject{{"key", JSONValue("shelf")}, {"title", JSONValue("Shelf")},
                                                  {"roles", JSONValue(JSONValue::Array{JSONValue("board")})}})});
  ws.perform({GraphChange::nodeCreated(GraphID("s1"), Meta::typeID("shelf"), JSONObject())});
  OvraGraph view = ws.view();
  // The same unadmitted key falls back to a default on the main board. Board "s1" has no default
  // to offer, so the error names the key that was asked for.
  std::vector<JournalEvent> add{at(ws.now(), Change::Added{uuid(1), "t", std::nullopt, std::string("nope")})};
  EXPECT_EQ(translateError(view, add, GraphID("s1"), main(), GraphID("s1")), OvraCoreError::unknownType("nope"));
  EXPECT_EQ(translateError(view, add, Markup::mainBoard, main(), GraphID("gone")), OvraCoreError::unknownBoard("gone"));
  // No type named and no record type to default to.
  Board empty = main();
  // Only this copy of the board loses its types; the graph's main board still admits tasks. The
  // failures below therefore show that an event without a type takes its default from the board
  // passed in.
  empty.types = TypeSet(RecordKind::task, {});
  empty.defaultType.reset();
  std::vector<JournalEvent> untyped{at(ws.now(), Change::Added{uuid(1), "t", std::nullopt, std::nullopt})};
  // The event named no key, so the error carries an empty one.
  EXPECT_EQ(translateError(view, untyped, Markup::mainBoard, empty), OvraCoreError::unknownType(""));
  ws.addTask(X);
  std::vector<JournalEvent> retyped{at(ws.now(), Change::Retyped{uuid(1), std::nullopt})};
  EXPECT_EQ(translateError(ws.view(), retyped, Markup::mainBoard, empty), OvraCoreError::unknownType(""));
}

TEST_F(TranslatorTest, MovesClearWhatTheNewStageEnds) {
  // Going back to the queue ends both the start and the keep, so each is patched to null. The
  // move's reason travels as the patch's own note, not as a value.
  ws.addTask(X, JSONObject{{"stage", JSONValue("active")}, {"_startedAt", JSONValue("2024-01-01T00:00:00Z")},
                           {"_keptUntil", JSONValue("2030-01-01T00:00:00Z")}});
  EXPECT_EQ(translate(Change::Moved{uuid(1), Stage::queue, std::string("why")}),
            std::vector<GraphChange>{GraphChange::nodePatched(
                X,
                JSONObject{{"_keptUntil", JSONValue()}, {"_startedAt", JSONValue()}, {"stage", JSONValue("queue")}},
                std::string("why"))});
  // The move above was only planned, so X is still active with its start stored. This patch puts
  // it in waiting and clears the keep, which is why the next patch has no "_keptUntil" entry.
  // "checkAt" is not set either, and gets no null.
  ws.patch(X, JSONObject{{"stage", JSONValue("waiting")}, {"waitingFor", JSONValue("Ann")}, {"_keptUntil", JSONValue()}});
  EXPECT_EQ(translate(Change::Moved{uuid(1), Stage::done, std::nullopt}),
            std::vector<GraphChange>{GraphChange::nodePatched(
                X, JSONObject{{"stage", JSONValue("done")}, {"waitingFor", JSONValue()}})});
  // "waitingFor" is still "Ann" from the previous patch. Entering waiting must keep both it and
  // "checkAt", so only the stage is written.
  ws.patch(X, JSONObject{{"stage", JSONValue("active")}, {"checkAt", JSONValue("2030-01-01T00:00:00Z")}});
  EXPECT_EQ(translate(Change::Moved{uuid(1), Stage::waiting, std::nullopt}),
            std::vector<GraphChange>{GraphChange::nodePatched(X, JSONObject{{"stage", JSONValue("waiting")}})});
}

TEST_F(TranslatorTest, TheFirstMoveOutOfTheQueueWritesTheBoardsStart) {
  ws.addTask(X);
  Board board = main();
  Date moment = ws.now() + 30.5;
  // move() also updates the board, and that updated board is passed on as the state after the
  // event. It is where the start moment comes from.
  JournalEvent moved = board.move(uuid(1), Stage::active, std::nullopt, moment);
  std::vector<GraphChange> changes = ws.view().changes(std::vector<JournalEvent>{moved}, Markup::mainBoard, board);
  EXPECT_EQ(changes, std::vector<GraphChange>{GraphChange::nodePatched(
                         X, JSONObject{{"_startedAt", JSONValue(TaskDate::momentString(moment))},
                                       {"stage", JSONValue("active")}})});
  // Stores the start, so the next translate() sees a task that already has one.
  ws.performAt(changes, moment);
  // A later move leaves the stored start alone.
  EXPECT_EQ(translate(Change::Moved{uuid(1), Stage::done, std::nullopt}),
            std::vector<GraphChange>{GraphChange::nodePatched(X, JSONObject{{"stage", JSONValue("done")}})});
}

TEST_F(TranslatorTest, ValueEditsPatchOnlyWhatChanges) {
  ws.addTask(X, JSONObject{{"title", JSONValue("Same")}, {"notes", JSONValue("old")}});
  // A title equal to the stored one gives no patch at all, not a patch that repeats it.
  EXPECT_TRUE(translate(Change::Renamed{uuid(1), "Same"}).empty());
  // Empty notes are stored as no notes: the key is patched to null instead of to an empty string.
  EXPECT_EQ(translate(Change::Described{uuid(1), ""}),
            std::vector<GraphChange>{GraphChange::nodePatched(X, JSONObject{{"notes", JSONValue()}})});
  EXPECT_EQ(translate(Change::Waiting{uuid(1), "Bob", FlowWorkspace::start}),
            std::vector<GraphChange>{GraphChange::nodePatched(
                X, JSONObject{{"checkAt", JSONValue("2023-11-14T22:13:20Z")}, {"waitingFor", JSONValue("Bob")}})});
  // The fraction is cut off, not rounded: 20.9 seconds is written as second 20.
  EXPECT_EQ(translate(Change::Started{uuid(1), FlowWorkspace::start + 0.9}),
            std::vector<GraphChange>{GraphChange::nodePatched(X, JSONObject{{"_startedAt", JSONValue("2023-11-14T22:13:20Z")}})});
  // With the notes gone, the same empty description has nothing left to clear and plans nothing.
  ws.patch(X, JSONObject{{"notes", JSONValue()}});
  EXPECT_TRUE(translate(Change::Described{uuid(1), ""}).empty());
  // Edits of a task that is not in the graph plan nothing.
  EXPECT_TRUE(translate(Change::Patched{uuid(9), {{"notes", JSONValue("x")}}}).empty());
  EXPECT_TRUE(translate(Change::Removed{uuid(9)}).empty());
  // A restore is planned even though the graph has no such task, because a removed task is missing
  // from the board too and its absence cannot count against it.
  EXPECT_EQ(translate(Change::Restored{uuid(9)}), std::vector<GraphChange>{GraphChange::nodeRestored(taskID(9))});
}

TEST_F(TranslatorTest, RanksGoOnTheMembershipInTheScope) {
  ws.addBoard("b2", "space:other");
  // The task's only membership is in "b2", which lies in "space:other". Ranking in the scope of
  // that space must find the membership edge of the board inside it.
  ws.addTask(X, {}, "b2");
  EXPECT_EQ(translate(Change::Ranked{uuid(1), 2.5}, GraphID("space:other")),
            std::vector<GraphChange>{GraphChange::edgePatched(GraphID("m:b2>" + X.rawValue()),
                                                              JSONObject{{"_rank", JSONValue(2.5)}})});
  std::vector<JournalEvent> ranked{at(ws.now(), Change::Ranked{uuid(1), 2.5})};
  // The task exists, but no membership of it lies within the main board, so there is no edge to
  // carry the rank.
  EXPECT_EQ(translateError(ws.view(), ranked, Markup::mainBoard, main()), OvraCoreError::unknownItem(uuid(1)));
  std::vector<JournalEvent> moved{at(ws.now(), Change::Moved{uuid(7), Stage::done, std::nullopt})};
  // Unlike a patch or a removal, a move of an unknown task is an error and not an empty plan.
  EXPECT_EQ(translateError(ws.view(), moved, Markup::mainBoard, main()), OvraCoreError::unknownItem(uuid(7)));
}

TEST_F(TranslatorTest, ReferenceValuesRelinkEdges) {
  for (int n = 1; n <= 4; ++n) ws.addTask(taskID(n));
  GraphID related = relation("task", "related", "task");
  ws.perform({GraphChange::edgeCreated(GraphID("r2"), related, X, taskID(2), {}),
              GraphChange::edgeCreated(GraphID("r3"), related, X, taskID(3), {})});
  OvraGraph view = ws.view();
  TypeInfo task = *view.graph().type(testing::taskType());
  // The edges lead to tasks 2 and 3 and the wanted list is 3 and 4: the edge to 2 goes, the edge
  // to 3 stays with its identifier, and one to 4 is made.
  JSONValue wanted(JSONValue::Array{JSONValue(taskID(3).rawValue()), JSONValue(taskID(4).rawValue())});
  EXPECT_EQ(shapes(view.referenceChanges(X, task, "related", wanted)),
            (std::vector<GraphChange>{GraphChange::edgeRemoved(GraphID("r2")),
                                      GraphChange::edgeCreated(GraphID("*"), related, X, taskID(4), {})}));
  // Through a patch: null unlinks everything and leaves the values alone.
  EXPECT_EQ(view.patch(X, {{"related", JSONValue()}}),
            (std::vector<GraphChange>{GraphChange::edgeRemoved(GraphID("r2")), GraphChange::edgeRemoved(GraphID("r3"))}));
  // "notes" is a plain value and not a relation, so there are no edges to plan.
  EXPECT_TRUE(view.referenceChanges(X, task, "notes", JSONValue("x")).empty());
}

TEST_F(TranslatorTest, RetypeCarriesEdgesOver) {
  // An edge can be carried over only if the new type has a matching relation. This one joins
  // events to events, so it can take the self-loop below but not the link to task 2, which remains
  // a task.
  ws.perform({GraphChange::edgeCreated(Meta::relationID("event", "related", "event"), Meta::relation(),
                                       Meta::typeID("event"), Meta::typeID("event"),
                                       JSONObject{{"key", JSONValue("related")}, {"title", JSONValue("Related")},
                                                  {"many", JSONValue(true)}})});
  ws.addTask(X);
  ws.addTask(taskID(2));
  GraphID membershipEdge("m:main>" + X.rawValue());
  ws.perform({GraphChange::edgePatched(membershipEdge, JSONObject{{"_rank", JSONValue(4)}}),
              GraphChange::edgeCreated(GraphID("loop"), relation("task", "related", "task"), X, X, {}),
              GraphChange::edgeCreated(GraphID("other"), relation("task", "related", "task"), X, taskID(2), {})});
  // The dependency is missing from the expected list on purpose: a retype neither removes nor
  // recreates it.
  ws.perform(ws.view().addDependency(X, taskID(2)));
  // Old edges are removed before the node changes type and new ones are made after it, since
  // relations are tied to the types at their ends. The membership comes back under a new
  // identifier and must bring its rank of 4 along.
  EXPECT_EQ(shapes(translate(Change::Retyped{uuid(1), std::string("event")})),
            (std::vector<GraphChange>{
                GraphChange::edgeRemoved(GraphID("loop")),
                GraphChange::edgeRemoved(GraphID("other")),
                GraphChange::edgeRemoved(membershipEdge),
                GraphChange::nodeRetyped(X, Meta::typeID("event")),
                GraphChange::edgeCreated(GraphID("*"), Meta::relationID("event", "related", "event"), X, X, {}),
                GraphChange::edgeCreated(GraphID("*"), relation("board", "tasks", "event"), Markup::mainBoard, X,
                                         JSONObject{{"_rank", JSONValue(4)}}),
            }));
  EXPECT_TRUE(ws.view().retype(X, testing::taskType()).empty());
  std::vector<JournalEvent> retyped{at(ws.now(), Change::Retyped{uuid(1), std::string("nope")})};
  // An unknown key is refused here, whereas an added task with the same key falls back to the
  // default type.
  EXPECT_EQ(translateError(ws.view(), retyped, Markup::mainBoard, main()), OvraCoreError::unknownType("nope"));
}

TEST_F(TranslatorTest, EventsOfOneListSeeEachOther) {
  Board board = main();
  Date moment = ws.now() + 10;
  JournalEvent add = board.add("New", {}, std::nullopt, moment);
  // The task is not in the graph yet, so translating this move and the comment depends on what the
  // add planned earlier in the same list.
  JournalEvent move = board.move(add.change.as<Change::Added>()->id, Stage::active, std::nullopt, moment);
  JournalEvent comment = board.comment(add.change.as<Change::Added>()->id, "c", moment);
  JournalEvent note = board.note("n", moment);
  std::vector<JournalEvent> events{add, move, comment, note};
  std::vector<GraphChange> changes = ws.view().changes(events, Markup::mainBoard, board);
  // Two changes for the add, one for the move, two for the comment and two for the note, in that
  // order; the indexes below rely on it.
  ASSERT_EQ(changes.size(), 7u);
  EXPECT_EQ(changes[2].kind(), GraphChange::Kind::nodePatched);
  EXPECT_EQ(changes[3].as<GraphChange::NodeCreated>()->values, (JSONObject{{"text", JSONValue("c")}}));
  // Both identifiers are made at random, so the test checks that they agree: the edge must lead to
  // the comment node created just before it.
  EXPECT_EQ(changes[4].as<GraphChange::EdgeCreated>()->to, changes[3].subject());
  EXPECT_EQ(changes[6].as<GraphChange::EdgeCreated>()->from, Markup::mainBoard);
  ws.performAt(changes, moment);
  Board rebuilt = main();
  EXPECT_EQ(rebuilt.items().begin()->second.comments, board.items().begin()->second.comments);
}

TEST_F(TranslatorTest, LimitsGoOnTheScopeNode) {
  // The scope decides which node is patched: the limits go on the workspace although the board
  // passed in is the main one. The absent waiting limit writes no key.
  std::vector<GraphChange> changes = translate(Change::LimitsChanged{Limits{5, std::nullopt}}, Markup::root);
  EXPECT_EQ(changes, std::vector<GraphChange>{GraphChange::nodePatched(
                         Markup::root, JSONObject{{"_limits", JSONValue(JSONObject{{"active", JSONValue(5)}})}})});
}

TEST_F(TranslatorTest, AFailingEventAbandonsTheList) {
  Graph before = ws.graph();
  Board board = main();
  JournalEvent add = board.add("New", {}, std::nullopt, ws.now());
  // The add is valid by itself. The comment on an unknown task throws, so the caller gets none of
  // the add's changes either.
  std::vector<JournalEvent> events{add, at(ws.now(), Change::Commented{uuid(5), "c"})};
  EXPECT_EQ(translateError(ws.view(), events, Markup::mainBoard, board), OvraCoreError::unknownItem(uuid(5)));
  // Translating only plans, so an error halfway leaves no part of the list in the graph.
  EXPECT_EQ(ws.graph(), before);
  std::vector<JournalEvent> noted{at(ws.now(), Change::Noted{"n"})};
  EXPECT_EQ(translateError(ws.view(), noted, Markup::mainBoard, board, GraphID("gone")),
            OvraCoreError::unknownBoard("gone"));
}

TEST_F(TranslatorTest, UndoingARemovalBringsBackItsComments) {
  ws.addTask(X);
  ws.addTask(taskID(2));
  Board board = main();
  Date moment = ws.now() + 60;
  std::vector<JournalEvent> comments{board.comment(uuid(1), "kept", moment), board.comment(uuid(2), "other", moment)};
  ws.performAt(ws.view().changes(comments, Markup::mainBoard, board), moment);
  // Both tasks removed in one batch; only the first comes back, with its comment.
  moment += 60;
  // Sharing a batch is the hard case: the comments of both tasks go at the same moment, so the
  // time of removal alone cannot tell whose comment to bring back.
  std::vector<JournalEvent> removals{board.remove(uuid(1), moment), board.remove(uuid(2), moment)};
  ws.performAt(ws.view().changes(removals, Markup::mainBoard, board), moment);
  moment += 60;
  // The undo of a removal, as the board computes it before the removal.
  std::vector<Change> undo{Change::Restored{uuid(1)}};
  std::vector<JournalEvent> restore = board.revert(undo, moment);
  std::vector<GraphChange> changes = ws.view().changes(restore, Markup::mainBoard, board);
  // The task and its own comment; a third change would mean that the other task's comment came
  // back as well.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], GraphChange::nodeRestored(X));
  // The comment node's identifier was made at random, so only the kind is checked here and the
  // text is compared on the rebuilt board.
  EXPECT_EQ(changes[1].kind(), GraphChange::Kind::nodeRestored);
  ws.performAt(changes, moment);
  Board rebuilt = main();
  ASSERT_TRUE(rebuilt.items().contains(uuid(1)));
  EXPECT_EQ(rebuilt.items().at(uuid(1)).comments, board.items().at(uuid(1)).comments);
  // Two empty lists would also compare equal above, so the count proves that the comment is really
  // there.
  EXPECT_EQ(rebuilt.items().at(uuid(1)).comments.size(), 1u);
  EXPECT_FALSE(rebuilt.items().contains(uuid(2)));
}

}  // namespace
}  // namespace ovra
