// The workspace journal: first run, upgrades and seed appended once, batches
// performed as one append, and the mapping of graph store failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph/meta.h"
#include "journal/graph_store.h"
#include "model/markup.h"
#include "platform/file_fault_env.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::Op;
using testing::readBytes;
using testing::TempFolder;

TEST(WorkspaceLoad, FirstLoadWritesMarkupAtTheOriginAndTheSeedThenNothingMore) {
  TempFolder folder;
  // The quarter second is exact in a double, so the times can be compared for equality, and it
  // would show if the clock were cut to whole seconds.
  const Workspace workspace(folder.path(), fixture::options(1'700'000'000.25));
  const OvraGraph graph = workspace.load();

  const std::vector<GraphEvent> events = GraphStore(folder.path()).load();
  // Counted from the markup itself, so a larger base markup does not break the test; the number of
  // seed events is fixed at five.
  const std::size_t markup = Markup::baseGraph().events().size();
  ASSERT_EQ(events.size(), markup + 5);  // root, main space, its edge, main board, its edge
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The base markup comes first, dated at the origin, 0; the seed follows with the clock's time.
    EXPECT_EQ(events[i].at(), i < markup ? 0.0 : 1'700'000'000.25) << i;
  }
  EXPECT_TRUE(graph.graph().node(Markup::mainBoard).has_value());
  // With no upgrade and no seed left to make, the next load has nothing to append, even with a
  // later clock.
  EXPECT_TRUE(Markup::upgrade(graph.graph()).empty());
  EXPECT_TRUE(Markup::seed(graph.graph()).empty());

  const std::string before = readBytes(folder.file("graph.jsonl"));
  (void)Workspace(folder.path(), fixture::options(1'800'000'000)).load();
  EXPECT_EQ(readBytes(folder.file("graph.jsonl")), before);
  // The journal is the sole entry, so creating it leaves no temporary file behind.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
}

TEST(WorkspaceLoad, MissingDataFolderFailsWithStorageAndCreatesNothing) {
  TempFolder parent;
  // The path is just named here and never made, so the load meets a folder that does not exist.
  const Workspace workspace(parent.file("demo"));
  try {
    (void)workspace.load();
    FAIL() << "loaded";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e.kind(), OvraCoreError::Kind::storage);
  }
  EXPECT_TRUE(parent.names().empty());
}

// Links the journal of "another process" into place just before this one
// links its own (by name inside the workspace folder).
class RacingEnv : public EnvWrapper {
 public:
  RacingEnv(std::string folder, std::string theirs)
      : EnvWrapper(Env::posix()), folder_(std::move(folder)), theirs_(std::move(theirs)) {}
  // The other journal is written first, so the real link finds its target taken and fails, as
  // linking never replaces an existing file. The flag limits this to the first attempt.
  SysResult linkAt(int folder, const std::string& from, const std::string& to) override {
    if (!raced_ && to == "graph.jsonl") {
      raced_ = true;
      // Writing needs a full path, while the link call is given a folder descriptor and bare
      // names; this is why the folder's path is kept.
      testing::writeBytes(folder_ + "/" + to, theirs_);
    }
    return EnvWrapper::linkAt(folder, from, to);
  }

 private:
  std::string folder_;
  std::string theirs_;
  bool raced_ = false;
};

TEST(WorkspaceLoad, AJournalAnotherProcessCreatedMeanwhileIsKept) {
  TempFolder folder;
  // The other journal is dated 42 and this workspace's clock reads 1000, so the creation time of
  // the main board tells which journal was kept.
  const std::string theirs = GraphStore::lines(fixture::eventsOf(Markup::fresh(42)));
  RacingEnv env(folder.path(), theirs);
  Workspace::Options options = fixture::options(1000);
  options.env = &env;
  const OvraGraph graph = Workspace(folder.path(), options).load();
  EXPECT_EQ(readBytes(folder.file("graph.jsonl")), theirs);
  EXPECT_EQ(graph.graph().node(Markup::mainBoard)->createdAt, 42);
  // The file this process had prepared for linking must be gone after it loses the race.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
}

TEST(WorkspaceLoad, EmptyJournalIsBroughtUpToTheBaseMarkup) {
  TempFolder folder;
  // The file exists but holds no events, so loading must fill it instead of creating it.
  testing::writeBytes(folder.file("graph.jsonl"), "");
  const OvraGraph graph = Workspace(folder.path(), fixture::options(5)).load();
  EXPECT_TRUE(Markup::upgrade(graph.graph()).empty());
  const std::vector<GraphEvent> events = GraphStore(folder.path()).load();
  // The first 5 is the clock's reading, the second the number of seed events. The remaining events
  // are base markup, dated 0.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.at() == 5; }), 5);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.at() == 0; }),
            static_cast<std::ptrdiff_t>(events.size() - 5));
}

TEST(WorkspaceLoad, SeedEventsReadTheClockEachAndFailingOnesAreNotAppended) {
  TempFolder folder;
  // The base markup without the seed, and with the space type removed: the
  // main space and both containment edges cannot be seeded.
  Graph base = Markup::baseGraph();
  // The removal is an event of its own, so the journal's history still contains the type and the
  // current graph does not.
  base.apply(GraphEvent(1, GraphChange::nodeRemoved(Meta::typeID("space"))));
  GraphStore(folder.path()).create(fixture::eventsOf(base));

  double clock = 100;
  Workspace::Options options = fixture::options(0);
  // The clock moves on at each reading. Were it read once for the whole seed, the two appended
  // events would have equal times and the order check below would fail.
  options.clock = [&clock] { return clock += 0.25; };
  const OvraGraph graph = Workspace(folder.path(), options).load();
  EXPECT_TRUE(graph.graph().node(Markup::root).has_value());
  EXPECT_FALSE(graph.graph().node(Markup::mainSpace).has_value());

  std::vector<GraphEvent> events = GraphStore(folder.path()).load();
  // Skips the events the test wrote itself, leaving those the load appended.
  const std::vector<GraphEvent> appended(
      events.begin() + static_cast<std::ptrdiff_t>(base.events().size()), events.end());
  // The main board is seeded although the edge that should contain it fails: one failing seed
  // event does not hold back the others.
  ASSERT_EQ(appended.size(), 2u);  // the root and the main board
  EXPECT_EQ(appended[0].change().subject(), Markup::root);
  EXPECT_EQ(appended[1].change().subject(), Markup::mainBoard);
  EXPECT_LT(appended[0].at(), appended[1].at());

  // The same failures at the next load append nothing again.
  const std::string before = readBytes(folder.file("graph.jsonl"));
  (void)Workspace(folder.path(), options).load();
  EXPECT_EQ(readBytes(folder.file("graph.jsonl")), before);
}

TEST(WorkspaceLoad, ReadFailuresAreMapped) {
  TempFolder folder;
  (void)Workspace(folder.path()).load();
  testing::appendBytes(folder.file("graph.jsonl"), "not json\n");
  try {
    (void)Workspace(folder.path()).load();
    FAIL() << "loaded";
  } catch (const OvraCoreError& e) {
    ASSERT_EQ(e.kind(), OvraCoreError::Kind::corruptJournal);
    const std::string bytes = readBytes(folder.file("graph.jsonl"));
    EXPECT_EQ(e.as<OvraCoreError::CorruptJournal>()->line,
              std::count(bytes.begin(), bytes.end(), '\n'));
  }
  // The catalogue never fails: the standard one stands in.
  EXPECT_EQ(Workspace(folder.path()).catalog(), BoardCatalog::standard());
}

// Corrupt journals and storage failures get a core error of the same case, with the line or the
// text carried over. The unknown-identifier error is wrapped whole, so its details stay readable.
TEST(WorkspaceLoad, GraphStoreErrorsMapByCase) {
  EXPECT_EQ(Workspace::coreError(GraphError::corruptJournal(7)), OvraCoreError::corruptJournal(7));
  EXPECT_EQ(Workspace::coreError(GraphError::storage("disk full")),
            OvraCoreError::storage("disk full"));
  const GraphError other = GraphError::unknown(GraphID("x"));
  EXPECT_EQ(Workspace::coreError(other), OvraCoreError::graph(other));
}

class WorkspacePerform : public fixture::FaultyWorkspace {};

TEST_F(WorkspacePerform, OneBatchOneWriteOneMoment) {
  (void)workspace.load();
  const std::size_t before = GraphStore(folder.path()).load().size();

  // Loading has already written the first journal; without the reset those writes would be counted
  // with the batch.
  env.resetCounts();
  const GraphTransaction transaction =
      workspace.perform(fixture::boardChanges("b2", "space:main"), 1234.5678);
  // Two changes, the board and its edge, share one write, so they are not appended separately.
  EXPECT_EQ(env.calls(Op::write), 1);
  const std::vector<GraphEvent> events = GraphStore(folder.path()).load();
  ASSERT_EQ(events.size(), before + 2);
  // The given moment is rounded to milliseconds: 1234.5678 becomes 1234.568, the same for both
  // events.
  EXPECT_EQ(events[before].at(), 1234.568);
  EXPECT_EQ(events[before + 1].at(), 1234.568);
  // The returned events equal those read back from disk, the rounded time included.
  EXPECT_EQ(
      transaction.events,
      std::vector<GraphEvent>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()));
  EXPECT_EQ(transaction.undo.size(), 2u);

  // An empty batch writes nothing.
  env.resetCounts();
  EXPECT_TRUE(workspace.perform({}, 1).isEmpty());
  EXPECT_EQ(env.calls(Op::write), 0);
}

TEST_F(WorkspacePerform, FailedBatchOrAppendWritesNothing) {
  (void)workspace.load();
  const std::string before = journal();

  // Validation: an edge from a node that does not exist.
  try {
    // The board itself would be valid; just the edge fails. The unchanged journal shows that a
    // batch is refused as a whole.
    workspace.perform(fixture::boardChanges("b2", "space:nowhere"), 20);
    FAIL() << "performed";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e.kind(), OvraCoreError::Kind::graph);
  }
  EXPECT_EQ(journal(), before);

  // The append: no space left.
  env.inject(Op::write, testing::Fault::fail(ENOSPC));
  // The parent exists this time, so validation passes and the failure comes from the write.
  try {
    workspace.perform(fixture::boardChanges("b2", "space:main"), 20);
    FAIL() << "performed";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e.kind(), OvraCoreError::Kind::storage);
  }
  EXPECT_EQ(journal(), before);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
}

// The fresh journal without the base type "audio", and with an ordinary edge
// squatting on the identifier of the relation the upgrade adds with that type:
// the upgrade batch cannot be performed.
std::string journalWithASquattedRelation() {
  std::string kept;
  const std::string lines = GraphStore::lines(fixture::eventsOf(Markup::fresh(1)));
  for (std::size_t start = 0; start < lines.size();) {
    // Relies on a newline after the last line too: without one, npos + 1 would wrap to 0 and the
    // loop would not end.
    const std::size_t end = lines.find('\n', start) + 1;
    const std::string line = lines.substr(start, end - start);
    // Drops a line for any mention of the word, so the type goes together with the relations that
    // name it.
    if (line.find("audio") == std::string::npos) kept += line;
    start = end;
  }
  // The added edge is valid in itself, a board contained by a space; what clashes is its
  // identifier, which the upgrade needs for the relation.
  return kept + GraphStore::lines({GraphEvent(
                    2, GraphChange::edgeCreated(GraphID("rel:*.audio.audio"),
                                                GraphID("rel:space.boards.board"),
                                                Markup::mainSpace, Markup::mainBoard, JSONObject()))});
}

TEST(WorkspaceLoad, AnUpgradeThatFailsIsSkippedAndTriedAgainLater) {
  TempFolder folder;
  const std::string before = journalWithASquattedRelation();
  testing::writeBytes(folder.file("graph.jsonl"), before);
  const Graph stored(GraphStore(folder.path()).load());
  const std::vector<GraphChange> upgrades = Markup::upgrade(stored);
  ASSERT_FALSE(upgrades.empty());
  // Confirms the premise before the loads are tried. It works on a copy, so the stored graph can
  // still be compared below.
  ASSERT_THROW(Graph(stored).perform(upgrades, Meta::origin), GraphError);

  // The second load shows that skipping leaves no trace: the same upgrade is computed and fails
  // again. The journal was already seeded, so no seed event is appended either.
  for (int load = 0; load < 2; ++load) {
    const OvraGraph graph = Workspace(folder.path(), fixture::options(3 + load)).load();
    EXPECT_EQ(graph.graph().events().size(), stored.events().size());  // as read
    EXPECT_EQ(Markup::upgrade(graph.graph()), upgrades);  // computed again
    EXPECT_EQ(readBytes(folder.file("graph.jsonl")), before);  // nothing appended
  }
}

}  // namespace
}  // namespace ovra
