/*
 * Exercises the board catalog in memory first (lookups, edits, their error order) and then through
 * its saved form, boards.json in a folder. Most tests begin with the catalog built by sample(),
 * change it through the edit methods, and compare whole values, so an unintended side effect on
 * another field shows up too. Rejected edits go through expectFailure, which also proves that
 * nothing was half applied. The storage tests save into a temporary folder, load back, and inject
 * faults to show that a failed save keeps the earlier file and a failed load yields the standard
 * catalog.
 */
#include "model/board_catalog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "model/ovra_core_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Runs `edit` on a copy and expects it to throw `expected` and leave the copy as it was.
template <typename Edit>
void expectFailure(const BoardCatalog& catalog, const OvraCoreError& expected, Edit edit) {
  BoardCatalog copy = catalog;
  try {
    edit(copy);
    // ADD_FAILURE does not leave the function, so the comparison with the original below still
    // runs when no error was thrown. An exception of another type is not caught here and fails the
    // test through the framework.
    ADD_FAILURE() << "no error, expected " << expected.what();
  } catch (const OvraCoreError& error) {
    EXPECT_EQ(error, expected) << error.what() << " vs " << expected.what();
  }
  EXPECT_EQ(copy, catalog);
}

// Builds four boards that cover the space cases: the standard main board at index 0, b1 in the
// existing space "home", b2 in "gone", which is not in the catalog, and b3 with types but no
// space. Tests rely on this order and on index 0 being the main board.
BoardCatalog sample() {
  BoardCatalog c = BoardCatalog::standard();
  c.spaces.push_back(SpaceInfo{"home", "Home", std::string("homeType")});
  c.boards.push_back(BoardInfo{"b1", "One", std::string("home"), std::string("kanban"), std::string("chore")});
  c.boards.push_back(BoardInfo{"b2", "Two", std::string("gone"), std::nullopt, std::nullopt});
  c.boards.push_back(BoardInfo{"b3", "Three", std::nullopt, std::string("t"), std::string("tt")});
  return c;
}

TEST(BoardCatalogTest, StandardAndQueries) {
  BoardCatalog s = BoardCatalog::standard();
  EXPECT_EQ(s.spaces, std::vector<SpaceInfo>{SpaceInfo::main()});
  EXPECT_EQ(s.boards, std::vector<BoardInfo>{BoardInfo::main()});
  EXPECT_EQ(s.current, "main");
  EXPECT_EQ(s.currentSpace(), SpaceInfo::main());
  EXPECT_EQ(BoardInfo::mainID, "main");
  EXPECT_TRUE(BoardInfo::main().isMain());
  // The extra parentheses keep the commas of the braced initializer from being read as separate
  // macro arguments.
  EXPECT_TRUE((BoardInfo{"workspace", "", {}, {}, {}}.isAll()));

  BoardCatalog c = sample();
  // A space that names no space of the catalog belongs to the main space.
  std::vector<std::string> mainIDs;
  for (const auto& b : c.boardsIn("main")) mainIDs.push_back(b.id);
  // The result keeps catalog order. b2 is included through its unknown space "gone" and b3 through
  // having no space, while b1 is left out because "home" exists.
  EXPECT_EQ(mainIDs, (std::vector<std::string>{"main", "b2", "b3"}));
  ASSERT_EQ(c.boardsIn("home").size(), 1u);
  EXPECT_EQ(c.space(*c.board("b2")).id, "main");
  EXPECT_EQ(c.space(*c.board("b1")).name, "Home");

  // currentBoard: the constant main board even when the catalog's own is named.
  c.boards[0].name = "Named";
  // No board has this id, so the lookup falls back. Index 0 was renamed just before so that the
  // catalog's own main entry can be told apart from the constant.
  c.current = "nothing";
  EXPECT_EQ(c.currentBoard(), BoardInfo::main());
  c.current = "b1";
  EXPECT_EQ(c.currentBoard().id, "b1");
  EXPECT_EQ(c.currentSpace().id, "home");
  // A set scope wins over `current`, which is still "b1" here. The current space follows the scope
  // as well: the scope board names no space, so the answer changes from "home" to "main".
  c.scope = BoardInfo{"workspace", "All", {}, {}, {}};
  EXPECT_EQ(c.currentBoard().id, "workspace");
  EXPECT_EQ(c.currentSpace().id, "main");

  // Without a "main" space entry, space(of:) falls back to the constant.
  BoardCatalog bare;
  EXPECT_EQ(bare.space(BoardInfo::main()), SpaceInfo::main());
}

// Several calls break two rules at once, and the expected error shows which check comes first.
// Changing the order of the checks inside an edit changes the reported error and fails here.
TEST(BoardCatalogTest, EditsCheckInOrder) {
  BoardCatalog c = sample();
  // Both the title and the space are bad; the space is checked first.
  expectFailure(c, OvraCoreError::unknownSpace("nowhere"),
                [](BoardCatalog& x) { x.add("", std::string("nowhere")); });
  expectFailure(c, OvraCoreError::emptyTitle(), [](BoardCatalog& x) { x.add(" \n\t"); });
  // The blank title is reported although the board does not exist either, so the title check
  // precedes the lookup.
  expectFailure(c, OvraCoreError::emptyTitle(), [](BoardCatalog& x) { x.rename("nope", "   "); });
  expectFailure(c, OvraCoreError::unknownBoard("nope"), [](BoardCatalog& x) { x.rename("nope", "ok"); });
  expectFailure(c, OvraCoreError::mainBoardIsPermanent(), [](BoardCatalog& x) { x.remove("main"); });
  expectFailure(c, OvraCoreError::unknownBoard("nope"), [](BoardCatalog& x) { x.remove("nope"); });
  expectFailure(c, OvraCoreError::unknownBoard("nope"), [](BoardCatalog& x) { x.select("nope"); });
  // Neither the board nor the space exists; the target space is checked before the board.
  expectFailure(c, OvraCoreError::unknownSpace("x"), [](BoardCatalog& x) { x.move("nope", "x"); });
  expectFailure(c, OvraCoreError::unknownBoard("nope"), [](BoardCatalog& x) { x.move("nope", "home"); });
  expectFailure(c, OvraCoreError::unknownBoard("nope"),
                [](BoardCatalog& x) { x.setTypeOfBoard(std::string("t"), "nope"); });
  expectFailure(c, OvraCoreError::unknownBoard("nope"),
                [](BoardCatalog& x) { x.setTaskTypeOfBoard(std::string("t"), "nope"); });
  // U+3000 is the ideographic space, so trimming has to cover Unicode whitespace and not just the
  // ASCII characters.
  expectFailure(c, OvraCoreError::emptyTitle(), [](BoardCatalog& x) { x.addSpace("\u3000"); });
  expectFailure(c, OvraCoreError::emptyTitle(), [](BoardCatalog& x) { x.renameSpace("nope", ""); });
  expectFailure(c, OvraCoreError::unknownSpace("nope"), [](BoardCatalog& x) { x.renameSpace("nope", "a"); });
  expectFailure(c, OvraCoreError::unknownSpace("nope"),
                [](BoardCatalog& x) { x.setTypeOfSpace(std::nullopt, "nope"); });
  expectFailure(c, OvraCoreError::mainSpaceIsPermanent(), [](BoardCatalog& x) { x.removeSpace("main"); });
  expectFailure(c, OvraCoreError::unknownSpace("nope"), [](BoardCatalog& x) { x.removeSpace("nope"); });

  // Removing "main" fails before the lookup, even without such a board.
  BoardCatalog empty;
  expectFailure(empty, OvraCoreError::mainBoardIsPermanent(), [](BoardCatalog& x) { x.remove("main"); });
  expectFailure(empty, OvraCoreError::mainSpaceIsPermanent(), [](BoardCatalog& x) { x.removeSpace("main"); });
}

TEST(BoardCatalogTest, AddRenameRemoveSelect) {
  BoardCatalog c = sample();
  // The title is trimmed on both sides, and the explicit space "main" is stored as no space at
  // all, so a board in the main space has one representation.
  BoardInfo added = c.add("  Errands \n", std::string("main"));
  EXPECT_EQ(added.name, "Errands");
  EXPECT_FALSE(added.space);
  EXPECT_FALSE(added.type);
  EXPECT_FALSE(added.taskType);
  // 36 characters is the length of a UUID in text form: 32 hexadecimal digits plus 4 hyphens. The
  // loop below additionally requires lowercase letters.
  ASSERT_EQ(added.id.size(), 36u);
  for (char ch : added.id) EXPECT_TRUE(ch == '-' || std::isdigit(ch) || (ch >= 'a' && ch <= 'f')) << added.id;
  EXPECT_EQ(c.boards.back(), added);
  // Adding a board does not select it.
  EXPECT_EQ(c.current, "main");
  EXPECT_EQ(c.add("Home board", std::string("home")).space, std::string("home"));
  EXPECT_NE(c.add("x").id, added.id);

  c.rename("b1", "\tRenamed ");
  EXPECT_EQ(c.board("b1")->name, "Renamed");

  c.select("b1");
  EXPECT_EQ(c.current, "b1");
  // b1 is the current board at this point, so removing it must also move `current` back to "main"
  // and not leave it naming a board that is gone.
  c.remove("b1");
  EXPECT_FALSE(c.board("b1"));
  EXPECT_EQ(c.current, "main");

  // Duplicate identifiers: remove takes every one, rename only the first.
  c.boards.push_back(BoardInfo{"dup", "a", {}, {}, {}});
  c.boards.push_back(BoardInfo{"dup", "b", {}, {}, {}});
  c.rename("dup", "c");
  // The two duplicates are the last entries, so size() - 2 is the one pushed first, the only one
  // that rename changed.
  EXPECT_EQ(c.boards[c.boards.size() - 2].name, "c");
  EXPECT_EQ(c.boards.back().name, "b");
  c.remove("dup");
  EXPECT_FALSE(c.board("dup"));

  SpaceInfo space = c.addSpace(" Work ", std::string("office"));
  EXPECT_EQ(space.name, "Work");
  EXPECT_EQ(space.type, std::string("office"));
  EXPECT_EQ(space.id.size(), 36u);
  c.renameSpace(space.id, "Job");
  EXPECT_EQ(c.space(space.id)->name, "Job");
}

TEST(BoardCatalogTest, MoveAndSpaceTypes) {
  BoardCatalog c = sample();
  c.move("b1", "home");  // already there: keeps its types
  EXPECT_EQ(c.board("b1")->type, std::string("kanban"));
  EXPECT_EQ(c.board("b1")->taskType, std::string("chore"));
  // Moving to another space clears both types, and "main" is again stored as an empty space.
  // Compare the call above, where the unchanged space leaves "kanban" and "chore" in place.
  c.move("b1", "main");
  EXPECT_EQ(*c.board("b1"), (BoardInfo{"b1", "One", {}, {}, {}}));
  // b3 had no space and so counted as being in main; going to "home" is a real move and drops "t"
  // and "tt".
  c.move("b3", "home");
  EXPECT_EQ(*c.board("b3"), (BoardInfo{"b3", "Three", std::string("home"), {}, {}}));

  c = sample();
  // The two setters are independent: clearing the board type leaves the task type alone, and the
  // other way round. The task type "anything" is stored as given.
  c.setTypeOfBoard(std::nullopt, "b1");
  c.setTaskTypeOfBoard(std::string("anything"), "b1");
  EXPECT_EQ(*c.board("b1"), (BoardInfo{"b1", "One", std::string("home"), {}, std::string("anything")}));

  // setType(ofSpace:) clears the boards whose spaceID matches, even for the same type;
  // boards whose space names no catalog space are not touched.
  c = sample();
  c.setTypeOfSpace(std::string("homeType"), "home");
  EXPECT_FALSE(c.board("b1")->type);
  EXPECT_FALSE(c.board("b1")->taskType);
  // b3 stores no space yet is cleared as a board of main. b2 is listed under main by boardsIn, but
  // its stored "gone" is not "main", so this edit passes it by.
  c.setTypeOfSpace(std::string("other"), "main");
  EXPECT_EQ(c.space("main")->type, std::string("other"));
  EXPECT_FALSE(c.board("b3")->type);  // spaceID "main"
  EXPECT_EQ(c.board("b2")->space, std::string("gone"));

  c = sample();
  c.current = "b1";
  // Removing a space does not delete its boards. b1 falls back to the main space with its types
  // cleared, stays the current board, and the count remains at four.
  c.removeSpace("home");
  EXPECT_FALSE(c.space("home"));
  EXPECT_EQ(*c.board("b1"), (BoardInfo{"b1", "One", {}, {}, {}}));
  EXPECT_EQ(c.current, "b1");
  EXPECT_EQ(c.boards.size(), 4u);
}

TEST(BoardCatalogTest, FileRoundTripSortedWithoutNullOrScope) {
  TempFolder folder;
  BoardCatalog c = sample();
  c.current = "b1";
  // The scope is set so that its absence from the file can be checked: it is state of the running
  // catalog and is not saved.
  c.scope = BoardInfo{"workspace", "Everything", {}, {}, {}};
  c.boards.push_back(BoardInfo{"s/l", "a/b \"q\"", {}, {}, {}});
  c.save(folder.path());
  std::string bytes = testing::readBytes(folder.file("boards.json"));
  EXPECT_EQ(bytes.find("scope"), std::string::npos);
  EXPECT_EQ(bytes.find("Everything"), std::string::npos);
  // b2 and b3 have empty optional fields, so this shows that an empty field is written by leaving
  // out its key.
  EXPECT_EQ(bytes.find("null"), std::string::npos);
  EXPECT_NE(bytes.find("a\\/b"), std::string::npos);  // the standard encoder escapes "/"
  EXPECT_NE(bytes.find('\n'), std::string::npos);      // pretty
  // Sorted keys at every level.
  auto before = [&](const char* a, const char* b) { return bytes.find(a) < bytes.find(b); };
  EXPECT_TRUE(before("\"boards\"", "\"current\""));
  EXPECT_TRUE(before("\"current\"", "\"spaces\""));
  // b1 has a space and both types, so its four keys can be compared. The first match is the
  // board's id and not the value of `current`, because "boards" sorts before "current". The
  // searches for keys start from there.
  std::size_t b1 = bytes.find("\"b1\"");
  auto after = [&](const char* key) { return bytes.find(key, b1); };
  EXPECT_LT(after("\"name\""), after("\"space\""));
  EXPECT_LT(after("\"space\""), after("\"taskType\""));
  EXPECT_LT(after("\"taskType\""), after("\"type\""));

  BoardCatalog loaded = BoardCatalog::load(folder.path());
  BoardCatalog expected = c;
  expected.scope.reset();
  EXPECT_EQ(loaded, expected);
  // Encoding the loaded catalog gives the same bytes, so loading and saving without a change does
  // not alter the file.
  EXPECT_EQ(loaded.encoded(), bytes);

  // Saving again replaces the file and leaves no temporary file behind.
  loaded.rename("b1", "Again");
  loaded.save(folder.path());
  EXPECT_EQ(BoardCatalog::load(folder.path()).board("b1")->name, "Again");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"boards.json"});
}

// Two outcomes are separated here. A file with a missing required key or a value of the wrong kind
// is given up as a whole, even if just one board is bad. A readable file is repaired instead:
// missing main entries go to the front, and a `current` that names no board becomes "main".
// Unknown keys are ignored, and null counts as absent.
TEST(BoardCatalogTest, LoadFallBacks) {
  // The name "M" differs from the constant's, so the case using it shows that a main space present
  // in the file is kept and not replaced.
  const std::string mainSpace = R"({"id": "main", "name": "M"})";
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    BoardCatalog expected;
  } cases[] = {
      {"no file", "", BoardCatalog::standard()},
      {"not JSON", "{boards", BoardCatalog::standard()},
      {"not an object", "[]", BoardCatalog::standard()},
      {"no boards", R"({"current": "main", "spaces": []})", BoardCatalog::standard()},
      {"no current", R"({"boards": []})", BoardCatalog::standard()},
      {"number for a string", R"({"boards": [{"id": 1, "name": "a"}], "current": "main"})",
       BoardCatalog::standard()},
      {"type of wrong kind", R"({"boards": [{"id": "a", "name": "a", "type": 3}], "current": "a"})",
       BoardCatalog::standard()},
      {"spaces not an array", R"({"boards": [], "current": "main", "spaces": {}})",
       BoardCatalog::standard()},
      {"mains inserted at the front",
       R"({"boards": [{"id": "b", "name": "B", "space": "s"}], "current": "b",
           "spaces": [{"id": "s", "name": "S", "type": null}], "extra": 1})",
       BoardCatalog{{SpaceInfo::main(), SpaceInfo{"s", "S", {}}},
                    {BoardInfo::main(), BoardInfo{"b", "B", std::string("s"), {}, {}}},
                    "b",
                    {}}},
      {"no spaces reads as the main space",
       R"({"boards": [{"id": "main", "name": "Mine", "taskType": null}], "current": "main"})",
       BoardCatalog{{SpaceInfo::main()}, {BoardInfo{"main", "Mine", {}, {}, {}}}, "main", {}}},
      {"null spaces", R"({"boards": [], "current": "main", "spaces": null})", BoardCatalog::standard()},
      {"current workspace reads as main",
       R"({"boards": [], "current": "workspace", "spaces": [)" + mainSpace + "]}",
       BoardCatalog{{SpaceInfo{"main", "M", {}}}, {BoardInfo::main()}, "main", {}}},
      {"current naming a removed board",
       R"({"boards": [{"id": "x", "name": "X"}], "current": "gone"})",
       BoardCatalog{{SpaceInfo::main()}, {BoardInfo::main(), BoardInfo{"x", "X", {}, {}, {}}}, "main", {}}},
  };
  for (const auto& c : cases) {
    // A new folder per case keeps a file from an earlier case out of the "no file" situation and
    // the ones after it.
    TempFolder folder;
    if (!c.file.empty()) testing::writeBytes(folder.file("boards.json"), c.file);
    EXPECT_EQ(BoardCatalog::load(folder.path()), c.expected) << c.name;
  }
}

TEST(BoardCatalogTest, FailedWriteIsStorageAndLeavesNoTemporaryFile) {
  TempFolder folder;
  fs::create_directory(folder.file("boards.json"));  // nothing can be renamed over it
  try {
    sample().save(folder.path());
    ADD_FAILURE() << "save over a folder succeeded";
  } catch (const OvraCoreError& error) {
    EXPECT_EQ(error.kind(), OvraCoreError::Kind::storage);
  }
  EXPECT_TRUE(fs::is_directory(folder.file("boards.json")));
  // The exact list proves that the temporary file was cleaned up after the failed rename.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"boards.json"});
  // A directory cannot be read as a file, so loading takes the same fallback as a missing file.
  EXPECT_EQ(BoardCatalog::load(folder.path()), BoardCatalog::standard());
  try {
    // save does not create the target folder; its absence is reported as a storage error like the
    // failed rename.
    sample().save(folder.file("missing"));
    ADD_FAILURE() << "save into a missing folder succeeded";
  } catch (const OvraCoreError& error) {
    EXPECT_EQ(error.kind(), OvraCoreError::Kind::storage);
  }
}

// Fails the save at three successive stages: writing the data, flushing it, and renaming it into
// place. Whichever stage fails, the old boards.json must stay byte for byte the same.
TEST(BoardCatalogTest, FailedSaveKeepsTheEarlierFile) {
  struct Case {
    const char* name;
    testing::Op op;
    int error;
  } cases[] = {{"write", testing::Op::write, ENOSPC},
               {"fsync", testing::Op::fsync, EIO},
               {"rename", testing::Op::rename, EACCES}};
  for (const auto& c : cases) {
    TempFolder folder;
    BoardCatalog c1 = sample();
    // This first save uses no injected fault and creates the earlier file that the failing save
    // must not damage.
    c1.save(folder.path());
    std::string before = testing::readBytes(folder.file("boards.json"));
    testing::FaultyEnv env;
    env.inject(c.op, testing::Fault::fail(c.error));
    // The rename makes the new content differ from the saved one; otherwise the byte comparison
    // below could not reveal an overwritten file.
    c1.rename("b1", "Changed");
    try {
      c1.save(folder.path(), env);
      ADD_FAILURE() << c.name << ": save succeeded";
    } catch (const OvraCoreError& error) {
      // A fatal assertion is needed because the next check dereferences this pointer.
      ASSERT_NE(error.as<OvraCoreError::Storage>(), nullptr) << c.name;
      // The system's text for the injected error number must appear in the description, so the
      // cause of the failure reaches the caller.
      EXPECT_NE(error.as<OvraCoreError::Storage>()->description.find(std::strerror(c.error)), std::string::npos)
          << c.name << ": " << error.as<OvraCoreError::Storage>()->description;
    }
    EXPECT_EQ(testing::readBytes(folder.file("boards.json")), before) << c.name;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"boards.json"}) << c.name;
  }

  // A file that cannot be read loads as the standard catalog.
  TempFolder folder;
  sample().save(folder.path());
  testing::FaultyEnv env;
  // The file on disk is valid and holds the sample boards, so getting the standard catalog can
  // only come from the failed read.
  env.inject(testing::Op::read, testing::Fault::fail(EIO));
  EXPECT_EQ(BoardCatalog::load(folder.path(), env), BoardCatalog::standard());
}

}  // namespace
}  // namespace ovra
