// The current scope: "current.json" read leniently with its fall-backs,
// written compact and atomically.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/markup.h"
#include "platform/file_fault_env.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// The fresh workspace with boards "b2" and "b3" in the main space.
OvraGraph threeBoards() {
  Graph graph = Markup::fresh(1);
  std::vector<GraphChange> changes = fixture::boardChanges("b2", "space:main");
  for (GraphChange& c : fixture::boardChanges("b3", "space:main")) changes.push_back(std::move(c));
  graph.perform(changes, 2);
  return OvraGraph(std::move(graph));
}

OvraGraph removing(OvraGraph graph, const std::vector<std::string>& boards) {
  Graph changed = graph.graph();
  for (const std::string& id : boards) changed.perform(changed.removal(GraphID(id)), 3);
  return OvraGraph(std::move(changed));
}

void writeCatalogCurrent(const std::string& folder, const std::string& current) {
  BoardCatalog catalog = BoardCatalog::standard();
  catalog.boards.push_back(BoardInfo{"b3", "B3", std::nullopt, std::nullopt, std::nullopt});
  catalog.current = current;
  catalog.save(folder);
}

TEST(WorkspaceScope, CurrentFileAndItsFallBacks) {
  struct Case {
    std::optional<std::string> currentFile;     // none: no file
    std::optional<std::string> catalogCurrent;  // none: no "boards.json"
    std::vector<std::string> removed;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {}, "main"},
      {std::nullopt, "b3", {}, "b3"},
      {R"({"board":"b2"})", "b3", {}, "b2"},
      {R"({"board":"workspace"})", std::nullopt, {}, "workspace"},
      {R"({"board":"space:main"})", std::nullopt, {}, "space:main"},
      {R"( { "other" : "x", "board" : "b2" } )", std::nullopt, {}, "b2"},
      {R"({"board":7})", "b3", {}, "b3"},
      {R"({"board":"b2","other":1})", "b3", {}, "b3"},  // a member that is no text
      {R"({"other":"b2"})", "b3", {}, "b3"},
      {R"(["b2"])", "b3", {}, "b3"},
      {"{", "b3", {}, "b3"},
      {"", std::nullopt, {}, "main"},
      {R"({"board":"nowhere"})", std::nullopt, {}, "main"},  // the first board
      {R"({"board":"b2"})", std::nullopt, {"b2"}, "main"},
      {R"({"board":"b2"})", std::nullopt, {"main", "b2"}, "b3"},
      {R"({"board":"b2"})", std::nullopt, {"main", "b2", "b3"}, "main"},  // no node at all
      {std::nullopt, "b3", {"b3"}, "main"},
  };
  const OvraGraph boards = threeBoards();
  for (const Case& c : cases) {
    TempFolder folder;
    if (c.currentFile) writeBytes(folder.file("current.json"), *c.currentFile);
    if (c.catalogCurrent) writeCatalogCurrent(folder.path(), *c.catalogCurrent);
    const Workspace workspace(folder.path());
    EXPECT_EQ(workspace.current(removing(boards, c.removed)).rawValue(), c.expected)
        << c.currentFile.value_or("(none)") << " / " << c.catalogCurrent.value_or("(none)");
  }
}

TEST(WorkspaceScope, SetCurrentWritesAnyIdentifierCompact) {
  TempFolder folder;
  const Workspace workspace(folder.path());
  workspace.setCurrent("space:a/b");
  EXPECT_EQ(readBytes(folder.file("current.json")), R"({"board":"space:a\/b"})");
  workspace.setCurrent("nowhere");
  EXPECT_EQ(readBytes(folder.file("current.json")), R"({"board":"nowhere"})");
  EXPECT_EQ(workspace.current(threeBoards()).rawValue(), "main");
}

TEST(WorkspaceScope, FailedSetCurrentKeepsTheEarlierFile) {
  TempFolder folder;
  testing::FaultyEnv env;
  Workspace::Options options;
  options.env = &env;
  const Workspace workspace(folder.path(), options);
  workspace.setCurrent("b2");
  env.inject(testing::Op::rename, testing::Fault::fail(EIO));
  try {
    workspace.setCurrent("b3");
    FAIL() << "written";
  } catch (const OvraCoreError& e) {
    ASSERT_EQ(e.kind(), OvraCoreError::Kind::storage);
    EXPECT_NE(e.as<OvraCoreError::Storage>()->description.find("current.json"), std::string::npos);
  }
  EXPECT_EQ(readBytes(folder.file("current.json")), R"({"board":"b2"})");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"current.json"});
}

TEST(WorkspaceScope, CatalogCarriesTheCurrentScope) {
  TempFolder folder;
  const Workspace workspace(folder.path(), fixture::options(1));
  workspace.perform(fixture::boardChanges("b2", "space:main"), 2);
  workspace.setCurrent("b2");
  const BoardCatalog catalog = workspace.catalog();
  EXPECT_EQ(catalog.current, "b2");
  ASSERT_EQ(catalog.boards.size(), 2u);
  EXPECT_EQ(catalog.boards[1].id, "b2");
}

}  // namespace
}  // namespace ovra
