// The flow projection: graph histories written by hand, read back as the
// board events of a board, a space or the workspace.
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "board/flow_projection.h"
#include "board/journal_event.h"
#include "flow_fixture.h"
#include "model/task_date.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::taskID;
using testing::uuid;

// Graph changes are performed on a workspace batch by batch, and flow() then projects the stored
// history into journal events that are compared by value, moments included. A test reads ws.last()
// right after a batch, because the next batch moves it on and that moment is what the expected
// event must carry. Where a test compares the complete list or its size, an extra event fails it
// just as a missing one does, which is how the silent cases are pinned down.
const GraphID A = taskID(1);
const GraphID B = taskID(2);

JournalEvent event(Date at, Change change) { return JournalEvent(at, std::move(change)); }

// The graph knows a task as taskID(n) and the board events know it as uuid(n), so the same n must
// be used on both sides. The title has its own field; values holds the other plain keys and stays
// nullopt, not an empty map, when there are none.
Change added(int n, const std::string& title, std::optional<Change::Values> values = std::nullopt) {
  return Change::Added{uuid(n), title, std::move(values), std::string("task")};
}

// The text keeps whole seconds only, so a moment that is expected back exactly must not have a
// fraction.
JSONValue moment(Date at) { return JSONValue(TaskDate::momentString(at)); }

// The name becomes the edge's identifier, which later steps use to patch, remove or restore the
// membership. A rank belongs to this edge and not to the task node.
GraphChange membership(const GraphID& task, const std::string& board, const std::string& name,
                       JSONObject values = {}) {
  return GraphChange::edgeCreated(GraphID(name), testing::relation("board", "tasks", "task"), GraphID(board), task,
                                  std::move(values));
}

class FlowProjectionTest : public ::testing::Test {
 protected:
  // Projects the whole history anew on each call, so a test can look, change the graph and look
  // again.
  std::vector<JournalEvent> flow(const GraphID& scope = Markup::mainBoard) const { return ws.view().flow(scope); }
  FlowWorkspace ws;
};

TEST_F(FlowProjectionTest, AHistoryWithoutTasksIsEmpty) {
  ws.addBoard("b2");
  EXPECT_TRUE(flow().empty());
  EXPECT_TRUE(flow(Markup::root).empty());
  // A scope that matches no node gives an empty flow instead of an error.
  EXPECT_TRUE(flow(GraphID("nothing")).empty());
}

TEST_F(FlowProjectionTest, AWaitingTaskCreatedInOneBatch) {
  Date at = ws.now() + 60;
  // Each key takes its own way out: title goes into the added event, waitingFor into its values,
  // stage becomes Moved, and _startedAt becomes Started because it lies 3600 seconds before the
  // batch. The membership's _rank of 2.5 comes last as Ranked, and all four events share the
  // batch's moment.
  JSONObject values{{"title", JSONValue("Call")}, {"stage", JSONValue("waiting")},
                    {"_startedAt", moment(at - 3600)}, {"waitingFor", JSONValue("Ann")}};
  ws.performAt({GraphChange::nodeCreated(A, testing::taskType(), values),
                membership(A, "main", "m1", JSONObject{{"_rank", JSONValue(2.5)}})},
               at);
  EXPECT_EQ(flow(), (std::vector<JournalEvent>{
                        event(at, added(1, "Call", Change::Values{{"waitingFor", JSONValue("Ann")}})),
                        event(at, Change::Moved{uuid(1), Stage::waiting, std::nullopt}),
                        event(at, Change::Started{uuid(1), at - 3600}),
                        event(at, Change::Ranked{uuid(1), 2.5}),
                    }));
}

// Each step gives exactly one event, except the patch of _planEnd, which gives none.
TEST_F(FlowProjectionTest, TheLifeOfOneTask) {
  ws.addTask(A, JSONObject{{"title", JSONValue("Write")}});
  Date addedAt = ws.last();
  // A start whose stored moment is cut to whole seconds gives no started.
  Date startAt = ws.now() + 60.25;
  // The cut text lies less than a second from the batch's moment, which counts as the same start,
  // so Moved stands alone. The last argument of the patch comes back as its reason.
  ws.performAt({GraphChange::nodePatched(A, JSONObject{{"stage", JSONValue("active")}, {"_startedAt", moment(startAt)}},
                                         std::string("urgent"))},
               startAt);
  Date started = ws.last();
  // Only notes reaches the Patched event; _planStart is dropped from it, as its key begins with an
  // underscore.
  ws.patch(A, JSONObject{{"notes", JSONValue("n")}, {"_planStart", JSONValue("x")}});
  Date patched = ws.last();
  ws.patch(A, JSONObject{{"_planEnd", JSONValue("y")}});  // system keys only: nothing
  Date until = FlowWorkspace::start + 90000;
  ws.patch(A, JSONObject{{"_keptUntil", moment(until)}});
  Date kept = ws.last();
  // addTask names its membership edge "m:main>" followed by the task's identifier, which is how
  // the tests reach it.
  ws.perform({GraphChange::edgePatched(GraphID("m:main>" + A.rawValue()), JSONObject{{"_rank", JSONValue(7)}})});
  Date ranked = ws.last();
  // Here the task node itself goes and comes back while its membership edge is left alone; the
  // board still tells Removed and Restored.
  ws.perform({GraphChange::nodeRemoved(A)});
  Date removed = ws.last();
  ws.perform({GraphChange::nodeRestored(A)});
  Date restored = ws.last();
  // Clearing _startedAt along with the return to the queue adds no event beside the Moved.
  ws.patch(A, JSONObject{{"stage", JSONValue("queue")}, {"_startedAt", JSONValue()}});
  Date queued = ws.last();
  EXPECT_EQ(flow(), (std::vector<JournalEvent>{
                        event(addedAt, added(1, "Write")),
                        event(started, Change::Moved{uuid(1), Stage::active, std::string("urgent")}),
                        event(patched, Change::Patched{uuid(1), {{"notes", JSONValue("n")}}}),
                        event(kept, Change::Kept{uuid(1), until}),
                        event(ranked, Change::Ranked{uuid(1), 7}),
                        event(removed, Change::Removed{uuid(1)}),
                        event(restored, Change::Restored{uuid(1)}),
                        event(queued, Change::Moved{uuid(1), Stage::queue, std::nullopt}),
                    }));
}

TEST_F(FlowProjectionTest, StartMomentsFarFromTheBoardsBecomeStarted) {
  ws.addTask(A);
  Date start = ws.now() - 7200;
  ws.patch(A, JSONObject{{"stage", JSONValue("active")}, {"_startedAt", moment(start)}});
  Date moved = ws.last();
  // A later "_startedAt" half a second away is within tolerance; two away is not.
  ws.patch(A, JSONObject{{"_startedAt", moment(start)}});
  // The stored start is compared with the start last told, not with the moment of the patch:
  // repeating the same start above was silent although it lies two hours back, while this one
  // differs by 2 seconds and is told. The stage is unchanged, so no Moved comes with it.
  ws.patch(A, JSONObject{{"_startedAt", moment(start + 2)}});
  Date restarted = ws.last();
  std::vector<JournalEvent> events = flow();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], event(moved, Change::Moved{uuid(1), Stage::active, std::nullopt}));
  EXPECT_EQ(events[2], event(moved, Change::Started{uuid(1), start}));
  EXPECT_EQ(events[3], event(restarted, Change::Started{uuid(1), start + 2}));
}

TEST_F(FlowProjectionTest, KeepMomentsInEveryInternetDateTimeForm) {
  ws.addTask(A);
  struct Case {
    const char* text;
    std::optional<Date> moment;
  };
  // The first and fourth texts name the same instant, since 12:00 at +02:00 is 10:00 UTC, and
  // 23:59:59 lies 50399 seconds after it. The texts without a moment break one rule each: no such
  // day, hour 24, minute 60, a space for the T, and no time at all.
  const Case cases[] = {
      {"2024-05-01T10:00:00Z", 1714557600},
      {"2024-05-01T23:59:59Z", 1714607999},
      {"2024-05-01T10:00:00.250Z", 1714557600.25},
      {"2024-05-01T12:00:00+02:00", 1714557600},
      {"2024-02-30T10:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T10:60:00Z", std::nullopt},
      {"2024-05-01 10:00:00Z", std::nullopt},
      {"2024-05-01", std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases patch the same task, so its events pile up and only the last one tells about the
    // current case.
    ws.patch(A, JSONObject{{"_keptUntil", JSONValue(c.text)}});
    std::vector<JournalEvent> events = flow();
    if (c.moment) {
      EXPECT_EQ(events.back(), event(ws.last(), Change::Kept{uuid(1), *c.moment})) << c.text;
    } else {
      // A rejected text emits nothing, so the last event is still one from an earlier batch and
      // carries an earlier moment.
      EXPECT_NE(events.back().at, ws.last()) << c.text;
    }
  }
}

TEST_F(FlowProjectionTest, AStartedAtOfAQueueTaskEmitsNothing) {
  ws.addTask(A);
  ws.patch(A, JSONObject{{"_startedAt", moment(ws.now() - 7200)}});
  // The one event is the added one. The same two-hour distance gives a Started once a task is
  // active.
  EXPECT_EQ(flow().size(), 1u);
}

TEST_F(FlowProjectionTest, ValuesChangedOffTheBoardShowWhenTheTaskJoins) {
  ws.perform({GraphChange::nodeCreated(A, testing::taskType(),
                                       JSONObject{{"title", JSONValue("Old")}, {"stage", JSONValue("queue")}})});
  // Taken before the two batches that follow, so the start lies far enough from the moment of
  // joining to be told as Started.
  Date start = ws.now();
  ws.patch(A, JSONObject{{"title", JSONValue("New")}, {"stage", JSONValue("done")}, {"_startedAt", moment(start)}});
  ws.perform({membership(A, "main", "m1")});
  Date joined = ws.last();
  // Nothing is told while the task has no membership. On joining, its current state is told in one
  // go at the join's moment: the title is already "New", and the stage follows as a Moved.
  EXPECT_EQ(flow(), (std::vector<JournalEvent>{event(joined, added(1, "New")),
                                               event(joined, Change::Moved{uuid(1), Stage::done, std::nullopt}),
                                               event(joined, Change::Started{uuid(1), start})}));
}

// A caller may hand in events that are gone once consumed: values a task was
// created with must still be there when it joins later.
TEST_F(FlowProjectionTest, EventsHandedInAsPassingCopiesGiveTheSameFlow) {
  ws.perform({GraphChange::nodeCreated(A, testing::taskType(),
                                       JSONObject{{"title", JSONValue("First")},
                                                  {"stage", JSONValue("queue")},
                                                  {"notes", JSONValue("Kept")}}),
              GraphChange::nodeCreated(B, testing::taskType(),
                                       JSONObject{{"title", JSONValue("Second")}, {"stage", JSONValue("queue")}})});
  // Only B is patched before joining, so A's title and notes can come from nowhere but its
  // creation event, long consumed by then.
  ws.patch(B, JSONObject{{"title", JSONValue("Second!")}});
  ws.perform({membership(A, "main", "m1"), membership(B, "main", "m2")});
  Date joined = ws.last();
  const std::vector<JournalEvent> expected{
      event(joined, added(1, "First", Change::Values{{"notes", JSONValue("Kept")}})),
      event(joined, added(2, "Second!"))};
  EXPECT_EQ(flow(), expected);

  // Then a rank, a comment, a removal and a restore of the
  // membership, a second board and a move to it, a retype: every event whose
  // identifiers the projection keeps past the event itself.
  ws.perform({GraphChange::edgePatched(GraphID("m1"), JSONObject{{"_rank", JSONValue(7)}})});
  ws.perform({GraphChange::nodeCreated(GraphID("c1"), Meta::typeID("comment"), JSONObject{{"text", JSONValue("hi")}}),
              GraphChange::edgeCreated(GraphID("ec1"), testing::relation("task", "comments", "comment"), A,
                                       GraphID("c1"), {})});
  ws.perform({GraphChange::edgeRemoved(GraphID("m1"))});
  ws.perform({GraphChange::edgeRestored(GraphID("m1"))});
  ws.addBoard("b2");
  ws.perform({GraphChange::edgeRemoved(GraphID("m2")), membership(B, "b2", "m3")});
  ws.perform(ws.view().retype(B, Meta::typeID("event")));
  const OvraGraph view = ws.view();
  // The space also covers "b2", so B's change of boards is a removal in the first scope and no
  // event in the second.
  for (const GraphID& scope : {Markup::mainBoard, Markup::mainSpace}) {
    std::unordered_set<GraphID, GraphIDHash> boards;
    for (const Node& board : view.boardsInScope(scope)) boards.insert(board.id);
    FlowProjection projection(view, scope, boards);
    for (const GraphEvent& stored : view.graph().events()) {
      // The copy dies at the end of each turn of the loop, so anything the projection kept as a
      // reference into it would be dangling by the next event.
      const GraphEvent passing = stored;
      projection.consume(passing);
    }
    // Removals wait in the projection, because a join in the same batch can cancel them. This call
    // releases what is still waiting, so out() is read only after it.
    projection.flushRemovals(std::nullopt);
    EXPECT_EQ(projection.out(), flow(scope)) << scope;
  }
}

TEST_F(FlowProjectionTest, PatchesOfTasksOffTheBoardEmitNothing) {
  ws.perform({GraphChange::nodeCreated(A, testing::taskType(),
                                       JSONObject{{"title", JSONValue("t")}, {"stage", JSONValue("queue")}})});
  ws.patch(A, JSONObject{{"stage", JSONValue("active")}});
  ws.addTask(B);
  ws.perform({GraphChange::nodeRemoved(B)});
  Date removed = ws.last();
  std::vector<JournalEvent> events = flow();
  // Both events belong to B, added and removed; A never had a membership, so even its change of
  // stage is silent.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], event(removed, Change::Removed{uuid(2)}));
}

TEST_F(FlowProjectionTest, MovesBetweenBoardsOfASpace) {
  ws.addBoard("b2");
  ws.addTask(A);
  Date addedAt = ws.last();
  // One batch: off "main", onto "b2": nothing on the space's board.
  ws.perform({GraphChange::edgeRemoved(GraphID("m:main>" + A.rawValue())), membership(A, "b2", "m2")});
  EXPECT_EQ(flow(Markup::mainSpace), (std::vector<JournalEvent>{event(addedAt, added(1, "Task 000001"))}));
  // Two batches: removed at the first, restored at the second, values
  // changed in between are not seen.
  ws.perform({GraphChange::edgeRemoved(GraphID("m2"))});
  Date left = ws.last();
  ws.patch(A, JSONObject{{"title", JSONValue("away")}});
  ws.perform({membership(A, "main", "m3", JSONObject{{"_rank", JSONValue(9)}})});
  Date back = ws.last();
  // The space already knows the task, so its return is a Restored and not a second added. Neither
  // the new title nor the rank of 9 on the new edge is told with it.
  EXPECT_EQ(flow(Markup::mainSpace), (std::vector<JournalEvent>{event(addedAt, added(1, "Task 000001")),
                                                                event(left, Change::Removed{uuid(1)}),
                                                                event(back, Change::Restored{uuid(1)})}));
  // The board "main" saw it leave at the first batch.
  std::vector<JournalEvent> main = flow();
  ASSERT_EQ(main.size(), 3u);
  // The last five graph events are the edge off "main", the edge onto "b2", the edge off "b2", the
  // patch of the title and the edge back onto "main". Counting five from the end therefore finds
  // the first removal.
  EXPECT_EQ(main[1], event(ws.graph().events()[ws.graph().events().size() - 5].at(), Change::Removed{uuid(1)}));
}

TEST_F(FlowProjectionTest, RemovalsFlushedTogetherGoByMomentThenIdentifier) {
  ws.addTask(B);
  ws.addTask(A);
  ws.perform({GraphChange::edgeRemoved(GraphID("m:main>" + B.rawValue())),
              GraphChange::edgeRemoved(GraphID("m:main>" + A.rawValue()))});
  Date left = ws.last();
  std::vector<JournalEvent> events = flow();
  ASSERT_EQ(events.size(), 4u);
  // B was added first and taken off first, yet A comes first here: the moments are equal, so the
  // identifier decides.
  EXPECT_EQ(events[2], event(left, Change::Removed{uuid(1)}));
  EXPECT_EQ(events[3], event(left, Change::Removed{uuid(2)}));
}

TEST_F(FlowProjectionTest, LimitsOfTheScopeNodeOnly) {
  ws.addBoard("b2");
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", JSONValue(JSONObject{{"active", JSONValue(5)}})}});
  Date set = ws.last();
  // Limits that are not an object are passed over: no event, and no reset of the 5 set before.
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", JSONValue("five")}});
  EXPECT_EQ(flow(), (std::vector<JournalEvent>{event(set, Change::LimitsChanged{Limits{5, std::nullopt}})}));
  // The limits sit on the board "main", and a space does not take over those of its boards.
  EXPECT_TRUE(flow(Markup::mainSpace).empty());
}

TEST_F(FlowProjectionTest, CommentsAndNotesWithTheirCurrentTexts) {
  ws.addTask(A);
  ws.perform({GraphChange::nodeCreated(GraphID("c1"), Meta::typeID("comment"), JSONObject{{"text", JSONValue("first")}}),
              GraphChange::edgeCreated(GraphID("ec1"), testing::relation("task", "comments", "comment"), A,
                                       GraphID("c1"), {})});
  Date commented = ws.last();
  // The edit gives no event of its own. The comment is told at the moment it was attached, but
  // with the text it has at the end of the history.
  ws.patch(GraphID("c1"), JSONObject{{"text", JSONValue("edited")}});
  ws.perform({GraphChange::nodeCreated(GraphID("n1"), Meta::typeID("note"), JSONObject{{"text", JSONValue("day")}}),
              GraphChange::edgeCreated(GraphID("en1"), testing::relation("board", "notes", "note"), Markup::mainBoard,
                                       GraphID("n1"), {})});
  Date noted = ws.last();
  // A deleted comment is never told.
  ws.perform({GraphChange::nodeCreated(GraphID("c2"), Meta::typeID("comment"), JSONObject{{"text", JSONValue("gone")}}),
              GraphChange::edgeCreated(GraphID("ec2"), testing::relation("task", "comments", "comment"), A,
                                       GraphID("c2"), {})});
  // Only the comment node is removed and its edge stays, which is enough to keep the comment out
  // of the flow.
  ws.perform({GraphChange::nodeRemoved(GraphID("c2"))});
  std::vector<JournalEvent> events = flow();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], event(commented, Change::Commented{uuid(1), "edited"}));
  EXPECT_EQ(events[2], event(noted, Change::Noted{"day"}));
}

// However many edges hold a comment, and however its identifier is spelled
// in them, it is told once.
TEST_F(FlowProjectionTest, ACommentHeldAgainIsNotToldAgain) {
  ws.addTask(A);
  const GraphID composed("c\xC3\xA9");     // "c" and a composed e-acute
  const GraphID decomposed("ce\xCC\x81");  // the same text decomposed
  const GraphID comments = testing::relation("task", "comments", "comment");
  ws.perform({GraphChange::nodeCreated(composed, Meta::typeID("comment"), JSONObject{{"text", JSONValue("once")}}),
              GraphChange::edgeCreated(GraphID("ec1"), comments, A, composed, {})});
  Date commented = ws.last();
  // Restoring an edge and creating another are both fresh occasions to tell the comment, so each
  // is tried after a removal.
  ws.perform({GraphChange::edgeRemoved(GraphID("ec1"))});
  ws.perform({GraphChange::edgeRestored(GraphID("ec1"))});
  ws.perform({GraphChange::edgeRemoved(GraphID("ec1"))});
  // This edge spells the identifier in other bytes than the node was created with. The two must
  // count as equal, or the comment would be told a second time here.
  ws.perform({GraphChange::edgeCreated(GraphID("ec2"), comments, A, decomposed, {})});
  std::vector<JournalEvent> events = flow();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], event(commented, Change::Commented{uuid(1), "once"}));
}

}  // namespace
}  // namespace ovra
