// The import of the older format: recognising a folder, folding per-board task
// schemas, reading the logs, building the graph, and what stops an import.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "graph/meta.h"
#include "journal/graph_store.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "platform/file_fault_env.h"
#include "workspace/journal_store.h"
#include "workspace/legacy_migration.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// Lays out folders in the older format inside temporary folders, runs the import on them and
// checks the graph, the files written and the errors thrown. Three ways in are used:
// Workspace::load, which also writes the graph journal; LegacyMigration::graph, which folds task
// schemas and reads the logs but hands back the graph; and the Builder, fed events in memory with
// no folder at all. This constant is the moment handed to the import. The older events carry tiny
// times such as 10 or 2000, so a node dated by them can't be mistaken for one dated by the import.
constexpr Date kNow = 1'800'000'000;

// Pads n to twelve digits as the last group of a fixed UUID, so task(7) ends in 000000000007 and
// equal numbers name the same task across events and checks. The 36 characters and the terminator
// fit the buffer. n must not be negative: a minus sign would land among the digits, and the parsed
// result is dereferenced unchecked.
UUID task(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return *UUID::parse(text);
}

// A catalogue with the main board and a board "b2" named "Work" in a space "s2".
BoardCatalog twoBoards() {
  BoardCatalog catalog = BoardCatalog::standard();
  // The identifier has no prefix here; in the imported graph this space is the node "space:s2",
  // which is what the tests look up.
  catalog.spaces.push_back(SpaceInfo{"s2", "Second", std::nullopt});
  catalog.boards.push_back(BoardInfo{"b2", "Work", "s2", std::nullopt, std::nullopt});
  return catalog;
}

// The schema with a number property "estimate" appended.
RecordSchema withEstimate(RecordSchema schema) {
  // The schema comes in by value, so the caller's copy stays as it was. The new property goes
  // last, which the tests that compare property order count on.
  RecordSchema::Property estimate;
  estimate.name = "estimate";
  estimate.kind = RecordSchema::Kind::number();
  schema.properties.push_back(estimate);
  return schema;
}

// Returns the error an import is expected to stop with. An exception of another type passes
// through and fails the test by itself.
OvraCoreError importError(const std::string& folder, Env& env = Env::posix()) {
  try {
    (void)LegacyMigration::graph(folder, kNow, env);
  } catch (const OvraCoreError& e) {
    return e;
  }
  // FAIL() returns without a value and so can't be used in a function that returns one. The
  // failure is recorded here, and the error below just completes the return; it is not the one the
  // callers compare with.
  ADD_FAILURE() << "imported";
  return OvraCoreError::emptyTitle();
}

TEST(LegacyImport, EachOlderFileMarksAFolder) {
  // A new folder for each name, so that every file has to mark the folder without help from the
  // others. The files are empty: their presence counts, not what they hold.
  for (std::string_view name : LegacyMigration::legacyFiles) {
    TempFolder folder;
    EXPECT_FALSE(LegacyMigration::hasLegacy(folder.path()));
    writeBytes(folder.file(std::string(name)), "");
    EXPECT_TRUE(LegacyMigration::hasLegacy(folder.path())) << name;
  }
}

TEST(LegacyImport, FolderWithOnlyTheCatalogueImportsOnFirstLoad) {
  TempFolder folder;
  twoBoards().save(folder.path());
  const Workspace workspace(folder.path(), fixture::options(kNow));
  // No graph journal exists yet, so this load is the one that imports; the check for the store
  // further down shows that it also wrote the journal.
  const OvraGraph graph = workspace.load();

  const std::optional<Node> work = graph.graph().node(GraphID("b2"));
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(*work->values.get("title"), JSONValue("Work"));
  ASSERT_TRUE(graph.space(GraphID("b2")).has_value());
  EXPECT_EQ(graph.space(GraphID("b2"))->id, GraphID("space:s2"));
  EXPECT_EQ(work->createdAt, kNow);  // no older events: the seed is dated now
  EXPECT_TRUE(graph.graph().node(Markup::mainBoard).has_value());
  // An empty upgrade means the imported graph already has the markup that the current code would
  // otherwise add to it.
  EXPECT_TRUE(Markup::upgrade(graph.graph()).empty());
  EXPECT_TRUE(GraphStore(folder.path()).exists());
  // Missing schema file: the folding wrote the standard one beside the catalogue.
  EXPECT_TRUE(std::filesystem::exists(folder.file("workspace.schema.json")));
}

TEST(LegacyImport, ImportedBoardsEqualTheOlderJournalsReplayedDirectly) {
  TempFolder folder;
  const BoardCatalog catalog = twoBoards();
  catalog.save(folder.path());
  const std::vector<JournalEvent> mainEvents = {
      JournalEvent(1000, Change::Added{task(1), "Write", Change::Values{{"notes", "n/1"}}, std::nullopt}),
      JournalEvent(1001, Change::Added{task(2), "Read", std::nullopt, std::nullopt}),
      JournalEvent(1002, Change::Moved{task(1), Stage::active, std::nullopt}),
      JournalEvent(1003, Change::Commented{task(1), "first"}),
      JournalEvent(1004, Change::Ranked{task(2), -5}),
      JournalEvent(1005, Change::Renamed{task(2), "Read more"}),
      JournalEvent(1006, Change::Moved{task(1), Stage::done, std::nullopt}),
      JournalEvent(1007, Change::Removed{task(2)}),
      JournalEvent(1008, Change::Restored{task(2)}),
  };
  // These times interleave with the main board's: 1000.5 falls between its first two events, and
  // 1002 is shared with one of them. Both logs go into one graph, so an import that mixed up the
  // order or the boards would show up in the comparison below.
  const std::vector<JournalEvent> workEvents = {
      JournalEvent(1000.5, Change::Added{task(3), "Plan", std::nullopt, std::nullopt}),
      JournalEvent(1002, Change::Moved{task(3), Stage::waiting, std::nullopt}),
      JournalEvent(1009, Change::Kept{task(3), 5000}),
  };
  JournalStore(folder.path(), "main").append(mainEvents);
  JournalStore(folder.path(), "b2").append(workEvents);

  const OvraGraph graph(LegacyMigration::graph(folder.path(), kNow));
  for (const auto& [board, events] : {std::pair{GraphID("main"), mainEvents}, std::pair{GraphID("b2"), workEvents}}) {
    const Board imported = graph.board(board);
    // The board replayed straight from the older events is the yardstick. It borrows the imported
    // board's types and default type, so that a difference found below comes from the events and
    // not from the schema.
    const Board direct(events, imported.types, imported.defaultType);
    // Equal sizes, together with every direct identifier being found in the imported board, mean
    // that both hold the same set of tasks; neither check would show that alone.
    ASSERT_EQ(imported.items().size(), direct.items().size()) << board;
    for (const auto& [id, item] : direct.items()) {
      ASSERT_TRUE(imported.items().contains(id));
      const Item& got = imported.items().at(id);
      EXPECT_EQ(got.title(), item.title());
      EXPECT_EQ(got.stage, item.stage);
      EXPECT_EQ(got.createdAt, item.createdAt);
      EXPECT_EQ(got.enteredStageAt, item.enteredStageAt);
      EXPECT_EQ(got.startedAt, item.startedAt);
      EXPECT_EQ(got.finishedAt, item.finishedAt);
      EXPECT_EQ(got.comments, item.comments);
      EXPECT_EQ(got.keptUntil, item.keptUntil);
      EXPECT_EQ(got.notes(), item.notes());
    }
    EXPECT_EQ(imported.items(Stage::queue).size(), direct.items(Stage::queue).size());
  }
}

TEST(LegacyImport, RecordsMergeWithJournalsIntoOneTimeline) {
  TempFolder folder;
  twoBoards().save(folder.path());
  const std::string project = "0a0a0a0a-0000-4000-8000-000000000001";
  const std::string group = "0a0a0a0a-0000-4000-8000-000000000002";
  const std::string person = "0a0a0a0a-0000-4000-8000-000000000003";
  RecordStore(folder.path()).append({
      RecordEvent(500, RecordChange::Created{group, RecordKind::group, "group", std::nullopt, {{"title", "Team"}}}),
      RecordEvent(600, RecordChange::Created{person, RecordKind::person, "person", std::nullopt,
                                             {{"title", "Ann"}, {"groups", JSONValue::Array{JSONValue(group)}}}}),
      // The same moment as the journal's addition that names it: replayed first.
      RecordEvent(1000, RecordChange::Created{project, RecordKind::project, "project", std::nullopt, {{"title", "P"}}}),
      RecordEvent(1100, RecordChange::Created{"s2", RecordKind::space, "space", std::nullopt, {{"color", "#112233"}}}),
  });
  JournalStore(folder.path(), "main").append(
      JournalEvent(1000, Change::Added{task(1), "T", Change::Values{{"project", JSONValue(project)}}, std::nullopt}));
  // A note touches no task, but at 2000 it is the latest moment in either log, and that is the
  // moment the edges made from reference values are dated with.
  JournalStore(folder.path(), "main").append(JournalEvent(2000, Change::Noted{"done"}));

  const Graph graph = LegacyMigration::graph(folder.path(), kNow);
  const OvraGraph view(graph);
  // A project without a space sits in the main space.
  ASSERT_TRUE(view.space(GraphID(project)).has_value());
  EXPECT_EQ(view.space(GraphID(project))->id, Markup::mainSpace);
  // Reference values became edges at the latest older moment, not values.
  const std::optional<Node> taskNode = graph.node(GraphID(task(1)));
  ASSERT_TRUE(taskNode.has_value());
  EXPECT_FALSE(taskNode->values.contains("project"));
  const std::vector<Edge> toProject = graph.outgoing(GraphID(task(1)), Meta::relationID("task", "project", "project"));
  ASSERT_EQ(toProject.size(), 1u);
  EXPECT_EQ(toProject[0].to, GraphID(project));
  // The task was added at 1000 and the records end at 1100, so 2000 can come from nothing but the
  // note in the journal.
  EXPECT_EQ(toProject[0].createdAt, 2000);
  EXPECT_FALSE(graph.node(GraphID(person))->values.contains("groups"));
  EXPECT_EQ(graph.targets(GraphID(person), Meta::relationID("person", "groups", "group")).size(), 1u);
  // A space record patches the seeded space node at its own moment.
  const std::optional<Node> space = graph.node(GraphID("space:s2"));
  EXPECT_EQ(*space->values.get("color"), JSONValue("#112233"));
  EXPECT_EQ(space->createdAt, 500);  // the seed is dated at the earliest older moment
  // The seed is dated 500, from the group's creation, and the colour arrives with the space's own
  // record at 1100; the node therefore shows both moments.
  EXPECT_EQ(space->updatedAt, 1100);
}

TEST(LegacyImport, FoldsPerBoardTaskSchemasIntoSharedTypes) {
  TempFolder folder;
  BoardCatalog catalog = twoBoards();
  catalog.boards.push_back(BoardInfo{"b3", "Home", "s2", std::nullopt, std::nullopt});
  catalog.boards.push_back(BoardInfo{"b4", "Same", std::nullopt, std::nullopt, std::nullopt});
  catalog.save(folder.path());
  RecordSchema older = WorkspaceSchema::standardTaskSchema();
  // Takes out the three properties that an older task schema lacked, so that the checks can tell
  // what the folding puts back: project and assignee return, related does not.
  std::erase_if(older.properties, [](const RecordSchema::Property& p) {
    return p.name == "project" || p.name == "assignee" || p.name == "related";
  });
  RecordSchema mainOlder = older;
  writeBytes(folder.file("task.schema.json"), mainOlder.text());
  // Differs from the main schema by one property. The boards b2 and b3 get this same text and so
  // share one new type, while b4 gets the main board's text and needs none: four boards end with
  // two types, "task" and "task2".
  const RecordSchema boardOlder = withEstimate(older);
  writeBytes(folder.file("task-b2.schema.json"), boardOlder.text());
  writeBytes(folder.file("task-b3.schema.json"), boardOlder.text());
  writeBytes(folder.file("task-b4.schema.json"), mainOlder.text());
  // A board without a record of its own: its task has no type.
  JournalStore(folder.path(), "b2").append(JournalEvent(10, Change::Added{task(7), "Estimate", std::nullopt, std::nullopt}));

  const Graph graph = LegacyMigration::graph(folder.path(), kNow);
  const WorkspaceSchema schema = WorkspaceSchema::load(folder.path());
  const TypeSet& tasks = schema.space.front().task;
  ASSERT_EQ(tasks.ids(), (std::vector<std::string>{"task", "task2"}));
  // The shared type is titled after b2, which comes before b3 in the catalogue; "Home" would mean
  // that the later board had named it.
  EXPECT_EQ(tasks.types[1].schema.title, "Work");
  EXPECT_TRUE(tasks.types[0].schema.has("related") == false);
  const BoardCatalog saved = BoardCatalog::load(folder.path());
  EXPECT_EQ(saved.board("b2")->taskType, "task2");
  EXPECT_EQ(saved.board("b3")->taskType, "task2");
  // No type of its own is recorded for a board whose schema equals the main one, so it falls under
  // the shared "task".
  EXPECT_EQ(saved.board("b4")->taskType, std::nullopt);
  // The task without a type keeps its board's folded type.
  EXPECT_EQ(graph.node(GraphID(task(7)))->type, Meta::typeID("task2"));

  // Once the schema exists, the folding leaves everything alone.
  const std::string before = readBytes(folder.file("workspace.schema.json"));
  // False says that nothing was folded. The older schema files still lie in the folder, so it is
  // the workspace schema written by the import above that stops a second folding.
  EXPECT_FALSE(LegacyMigration::upgradeTaskSchemas(folder.path()));
  EXPECT_EQ(readBytes(folder.file("workspace.schema.json")), before);
}

TEST(LegacyImport, OnlyTheMainTaskSchemaFoldsIntoTheStandardSchema) {
  TempFolder folder;
  RecordSchema older = WorkspaceSchema::standardTaskSchema();
  std::erase_if(older.properties, [](const RecordSchema::Property& p) {
    return p.name == "project" || p.name == "assignee" || p.name == "related";
  });
  older = withEstimate(older);
  writeBytes(folder.file("task.schema.json"), older.text());
  ASSERT_TRUE(LegacyMigration::hasLegacy(folder.path()));

  // The older properties, with project and assignee right after "notes".
  std::vector<std::string> expected;
  for (const RecordSchema::Property& p : older.properties) {
    expected.push_back(p.name);
    if (p.name == "notes") {
      expected.push_back("project");
      expected.push_back("assignee");
    }
  }
  // Guards the list itself: were "notes" missing from the standard schema, the loop would add
  // neither name and the comparison further down would check something else.
  ASSERT_EQ(expected.size(), older.properties.size() + 2);

  const Graph graph = LegacyMigration::graph(folder.path(), kNow);
  // The catalogue is written back when a board gets a folded type. With the main schema alone no
  // board does, so a folder that had no catalogue still has none.
  EXPECT_FALSE(std::filesystem::exists(folder.file("boards.json")));  // no other board changed
  const WorkspaceSchema schema = WorkspaceSchema::load(folder.path());
  const TypeSet& tasks = schema.space.front().task;
  ASSERT_EQ(tasks.ids(), std::vector<std::string>{"task"});
  std::vector<std::string> names;
  for (const RecordSchema::Property& p : tasks.types.front().schema.properties) names.push_back(p.name);
  EXPECT_EQ(names, expected);
  // No records and no journals: the seed alone.
  EXPECT_TRUE(graph.node(Markup::mainBoard).has_value());
  EXPECT_TRUE(OvraGraph(graph).board(Markup::mainBoard).items().empty());
}

TEST(LegacyImport, AnExistingWorkspaceSchemaLeavesPerBoardTaskSchemasUnread) {
  TempFolder folder;
  twoBoards().save(folder.path());
  WorkspaceSchema::standard().save(folder.path());
  // The extra property makes these files differ from the saved schema. Were they folded in, the
  // schema or the catalogue would change, and the byte comparisons below would show it.
  const RecordSchema other = withEstimate(WorkspaceSchema::standardTaskSchema());
  writeBytes(folder.file("task-b2.schema.json"), other.text());
  writeBytes(folder.file("task.schema.json"), other.text());
  const std::string schemaBefore = readBytes(folder.file("workspace.schema.json"));
  const std::string catalogBefore = readBytes(folder.file("boards.json"));

  const Graph graph = LegacyMigration::graph(folder.path(), kNow);
  EXPECT_EQ(readBytes(folder.file("workspace.schema.json")), schemaBefore);
  EXPECT_EQ(readBytes(folder.file("boards.json")), catalogBefore);
  EXPECT_FALSE(graph.node(GraphID("b2"))->values.contains(Markup::System::taskType));
}

TEST(LegacyImport, UpgradeCarriesProjectAndAssigneeAfterNotes) {
  const RecordSchema& base = WorkspaceSchema::standardTaskSchema();
  auto names = [](const RecordSchema& schema) {
    std::vector<std::string> out;
    for (const auto& p : schema.properties) out.push_back(p.name);
    return out;
  };
  auto property = [](std::string name) {
    RecordSchema::Property p;
    p.name = std::move(name);
    return p;
  };
  // The kind is deliberately wrong for a task schema: the upgrade has to set it to task while it
  // keeps the older list of required properties.
  RecordSchema older(RecordKind::person, "old", "Old", std::nullopt,
                     {property("title"), property("stage"), property("notes"), property("estimate")}, {"title"});
  const RecordSchema upgraded = LegacyMigration::upgrade(older, base);
  EXPECT_EQ(names(upgraded), (std::vector<std::string>{"title", "stage", "notes", "project", "assignee", "estimate"}));
  EXPECT_EQ(upgraded.kind, RecordKind::task);
  EXPECT_EQ(upgraded.required, older.required);
  RecordSchema noNotes(RecordKind::task, std::nullopt, std::nullopt, std::nullopt,
                       {property("title"), property("assignee")}, {});
  // Without "notes" there is no place to insert after, so the missing property goes to the front.
  // "assignee" is there already and stays where it was, neither moved nor doubled.
  EXPECT_EQ(names(LegacyMigration::upgrade(noNotes, base)), (std::vector<std::string>{"project", "title", "assignee"}));
}

TEST(LegacyImport, BuilderPlacesRecordsAsTheOlderLogSays) {
  BoardCatalog catalog = BoardCatalog::standard();
  catalog.spaces.push_back(SpaceInfo{"space:s3", "Third", std::nullopt});
  catalog.boards.push_back(BoardInfo{"b3", "Loose", std::nullopt, std::nullopt, std::nullopt});
  const std::string g1 = "0b0b0b0b-0000-4000-8000-000000000001";
  const std::string g2 = "0b0b0b0b-0000-4000-8000-000000000002";
  const std::string ann = "0b0b0b0b-0000-4000-8000-000000000003";
  LegacyMigration::Builder builder(WorkspaceSchema::standard(), catalog);
  const Graph graph = builder.build(
      {
          RecordEvent(10, RecordChange::Created{g1, RecordKind::group, "group", std::nullopt, {{"title", "One"}}}),
          RecordEvent(11, RecordChange::Created{g2, RecordKind::group, "group", std::nullopt, {{"title", "Two"}}}),
          RecordEvent(12, RecordChange::Created{ann, RecordKind::person, "person", std::nullopt,
                                                {{"title", "Ann"}, {"groups", JSONValue::Array{JSONValue(g1)}}}}),
          RecordEvent(13, RecordChange::Patched{ann, {{"groups", JSONValue::Array{JSONValue(g2)}},
                                                      {"nickname", "Annie"}}}),
          // A space record whose identifier has the prefix already, and one
          // the catalogue does not know.
          RecordEvent(14, RecordChange::Created{"space:s3", RecordKind::space, "space", std::nullopt,
                                                {{"color", "#445566"}}}),
          RecordEvent(15, RecordChange::Created{"ghost", RecordKind::space, "space", std::nullopt,
                                                {{"color", "#000000"}}}),
      },
      {{"main", {JournalEvent(20, Change::Noted{"last"})}}}, kNow);

  // Only the later value of a relation-valued key becomes edges, at the latest moment.
  const std::vector<Edge> groups = graph.outgoing(GraphID(ann), Meta::relationID("person", "groups", "group"));
  // Ann's groups are g1 at 12 and g2 at 13. Edges made as each record is read would leave two;
  // here the values are settled first and one edge, to g2, remains.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].to, GraphID(g2));
  EXPECT_EQ(groups[0].createdAt, 20);
  // A key that is neither a property nor a relation stays a value.
  const std::optional<Node> person = graph.node(GraphID(ann));
  ASSERT_TRUE(person.has_value());
  EXPECT_EQ(*person->values.get("nickname"), JSONValue("Annie"));
  EXPECT_FALSE(person->values.contains("groups"));

  const std::optional<Node> third = graph.node(GraphID("space:s3"));
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(*third->values.get("color"), JSONValue("#445566"));
  // Adding the prefix to an identifier that has it already would put the colour on a second node
  // and leave the catalogue's space without it.
  EXPECT_FALSE(graph.node(GraphID("space:space:s3")).has_value());
  // The record alone must not create a space: neither the prefixed nor the bare identifier may
  // appear in the graph.
  EXPECT_FALSE(graph.node(GraphID("space:ghost")).has_value());
  EXPECT_FALSE(graph.node(GraphID("ghost")).has_value());

  // A board that names no space is seeded under the space "main".
  ASSERT_TRUE(OvraGraph(graph).space(GraphID("b3")).has_value());
  EXPECT_EQ(OvraGraph(graph).space(GraphID("b3"))->id, Markup::mainSpace);
}

TEST(LegacyImport, CorruptLogStopsTheImportNamingTheFileAndWritesNoJournal) {
  TempFolder folder;
  twoBoards().save(folder.path());
  JournalStore(folder.path(), "b2").append(JournalEvent(1, Change::Noted{"x"}));
  // The newline matters: it makes this a complete line that can't be read, and so a corrupt log.
  // The shorter text without a newline further down counts as a torn last line and is left out.
  testing::appendBytes(folder.file("journal-b2.jsonl"), "{broken\n");
  const Workspace workspace(folder.path(), fixture::options(kNow));
  try {
    (void)workspace.load();
    FAIL() << "loaded";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e, OvraCoreError::legacyUnreadable("journal-b2.jsonl"));
  }
  // A journal left behind by the failed import would be taken for the finished one by the next
  // load, and the older files would not be read again.
  EXPECT_FALSE(GraphStore(folder.path()).exists());

  // A torn last line is no failure; the next load imports.
  writeBytes(folder.file("journal-b2.jsonl"), readBytes(folder.file("journal-b2.jsonl")).substr(0, 42) + "{brok");
  // The same workspace object is used again, so a failed import must leave nothing in it that
  // hinders the next try.
  EXPECT_NO_THROW((void)workspace.load());
  EXPECT_TRUE(GraphStore(folder.path()).exists());

  TempFolder records;
  writeBytes(records.file("records.jsonl"), "nonsense\n");
  EXPECT_EQ(importError(records.path()), OvraCoreError::legacyUnreadable("records.jsonl"));
}

TEST(LegacyImport, UnreadableCatalogueOrSchemaStopsTheImportBeforeAnythingIsWritten) {
  for (std::string_view name : {"boards.json", "workspace.schema.json"}) {
    TempFolder folder;
    twoBoards().save(folder.path());
    if (name == "workspace.schema.json") WorkspaceSchema::standard().save(folder.path());
    // Gives the folding something to do. Had it gone on past the unreadable file, it would have
    // written a new schema file when none was there, and the list of names would differ.
    writeBytes(folder.file("task-b2.schema.json"), WorkspaceSchema::standardTaskSchema().text());
    const std::vector<std::string> before = folder.names();
    FaultyEnv env;
    env.inject(Op::open, Fault::fail(EACCES).on(std::string(name)));
    EXPECT_EQ(importError(folder.path(), env), OvraCoreError::legacyUnreadable(std::string(name)));
    EXPECT_EQ(folder.names(), before) << name;
    // Called on its own, the folding does not overwrite what it cannot read either.
    EXPECT_FALSE(LegacyMigration::upgradeTaskSchemas(folder.path(), env));
    EXPECT_EQ(folder.names(), before) << name;
  }
  // A directory in the catalogue's place can't be read as a file even with the ordinary Env, so
  // this covers the same stop through Workspace::load without an injected fault.
  TempFolder folder;
  ::mkdir(folder.file("boards.json").c_str(), 0755);
  const Workspace workspace(folder.path(), fixture::options(kNow));
  EXPECT_THROW((void)workspace.load(), OvraCoreError);
  EXPECT_FALSE(GraphStore(folder.path()).exists());
}

TEST(LegacyImport, UnsafeBoardIdentifiersNameNoFile) {
  TempFolder folder;
  BoardCatalog catalog = BoardCatalog::standard();
  catalog.boards.push_back(BoardInfo{"../x", "Escape", std::nullopt, std::nullopt, std::nullopt});
  catalog.save(folder.path());
  // What the identifier would name, were it used: a corrupt journal and a task schema.
  ::mkdir(folder.file("journal-..").c_str(), 0755);
  // "journal-" followed by "../x" and ".jsonl" resolves to the file x.jsonl in a folder called
  // "journal-..", which is why that folder is made first. Were the file read, its complete bad
  // line would stop the import.
  writeBytes(folder.file("journal-../x.jsonl"), "{broken\n");
  ::mkdir(folder.file("task-..").c_str(), 0755);
  writeBytes(folder.file("task-../x.schema.json"), WorkspaceSchema::standardTaskSchema().text());
  const Graph graph = LegacyMigration::graph(folder.path(), kNow);
  // The identifier is barred from naming files, not from the graph: the board still gets its node.
  EXPECT_TRUE(graph.node(GraphID("../x")).has_value());
  EXPECT_EQ(BoardCatalog::load(folder.path()).board("../x")->taskType, std::nullopt);
}

TEST(LegacyImport, EmptyTypeSetsNeverFailTheBuild) {
  // No document on disk reads with an empty type set; a schema built in code can have one.
  WorkspaceSchema schema = WorkspaceSchema::standard();
  // With no project type and no group type, the records "p" and "g" have nothing to become and are
  // passed over. The later Retyped event then names a node that was not made, and must be passed
  // over too.
  schema.space.front().project.types.clear();
  schema.group.types.clear();
  LegacyMigration::Builder builder(schema, BoardCatalog::standard());
  const Graph graph = builder.build(
      {
          RecordEvent(1, RecordChange::Created{"p", RecordKind::project, "project", "main", {{"title", "P"}}}),
          RecordEvent(2, RecordChange::Created{"g", RecordKind::group, "group", std::nullopt, {{"title", "G"}}}),
          RecordEvent(3, RecordChange::Retyped{"p", "other"}),
      },
      {{"main", {JournalEvent(4, Change::Added{task(1), "T", std::nullopt, std::nullopt})}}}, kNow);
  EXPECT_FALSE(graph.node(GraphID("p")).has_value());
  EXPECT_FALSE(graph.node(GraphID("g")).has_value());
  EXPECT_TRUE(graph.node(GraphID(task(1))).has_value());

  // Goes one step further, to a schema without any space. The root is still built, but the
  // catalogue's main board gets no node, and its journal must not fail the build.
  LegacyMigration::Builder bare(WorkspaceSchema(schema.person, schema.group, {}), BoardCatalog::standard());
  const Graph noSpaces = bare.build({}, {{"main", {JournalEvent(4, Change::Noted{"n"})}}}, kNow);
  EXPECT_TRUE(noSpaces.node(Markup::root).has_value());
  EXPECT_FALSE(noSpaces.node(Markup::mainBoard).has_value());
}

TEST(LegacyImport, ABoardListedTwiceReplaysItsJournalOnce) {
  BoardCatalog catalog = twoBoards();
  catalog.boards.push_back(catalog.boards.back());
  LegacyMigration::Builder builder(WorkspaceSchema::standard(), catalog);
  const Graph graph = builder.build(
      {}, {{"b2", {JournalEvent(1, Change::Added{task(1), "T", std::nullopt, std::nullopt}),
                   JournalEvent(2, Change::Commented{task(1), "once"})}}},
      kNow);
  // The comment is the task's one child. A journal replayed once for each listing of b2 would add
  // it twice.
  EXPECT_EQ(graph.children(GraphID(task(1))).size(), 1u);
  EXPECT_EQ(OvraGraph(graph).board(GraphID("b2")).items().at(task(1)).comments.size(), 1u);
}

}  // namespace
}  // namespace ovra
