// The focus task: resolving against a board, and the "focus.json" file
// (exact bytes, lenient reading, no rewrite of an equal value, failures
// swallowed with the earlier file kept).
#include "workspace/focus_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::FaultyEnv;
using testing::Op;
using testing::TempFolder;

// Puts n in the last byte, so values from 0 to 255 stay distinct and uid(1) is the identifier
// ending in 1 in the file tests.
UUID uid(int n) {
  UUID::Bytes bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  return UUID(bytes);
}

JournalEvent added(int n, Date at, std::string title = "") {
  return JournalEvent(at, Change::Added{uid(n), std::move(title), {}, {}});
}
JournalEvent moved(int n, Stage to, Date at) {
  return JournalEvent(at, Change::Moved{uid(n), to, {}});
}

// Tasks 1, 2 and 3 ("one", "two", "three"); 2 started at 20, then 3 at 30.
Board twoActive() {
  // Task 1 is added but not moved, which gives the tests a task that exists without being active.
  // The starts at 20 and 30 make task 2 the automatic pick.
  Board board;
  board.apply(added(1, 1, "one"));
  board.apply(added(2, 2, "two"));
  board.apply(added(3, 3, "three"));
  board.apply(moved(2, Stage::active, 20));
  board.apply(moved(3, Stage::active, 30));
  return board;
}

// The default title differs from those on the board, so a test can tell a refreshed title from a
// kept one.
FocusTask chosen(int n, std::string board = "main", std::string title = "old") {
  return FocusTask{std::move(board), uid(n), std::move(title), true};
}

// Keeping the previous focus takes three things together: the same scope, the chosen flag and an
// active task. The cases below break one at a time, and the result falls back to the automatic
// pick.
TEST(FocusTask, ChosenFocusSurvivesOnlyWhileActiveOnTheSameScope) {
  const Board board = twoActive();
  const FocusTask automatic{"main", uid(2), "two", false};
  // Kept, with its title brought up to date.
  EXPECT_EQ(FocusTask::resolve(board, "main", chosen(3)),
            (FocusTask{"main", uid(3), "three", true}));
  // Another scope, a task not active, an automatic pick: the earliest
  // started active task, not chosen.
  EXPECT_EQ(FocusTask::resolve(board, "main", chosen(3, "other")), automatic);
  // The result carries the scope asked for, not the one in the old focus.
  EXPECT_EQ(FocusTask::resolve(board, "other", chosen(3)),
            (FocusTask{"other", uid(2), "two", false}));
  EXPECT_EQ(FocusTask::resolve(board, "main", chosen(1)), automatic);  // in the queue
  EXPECT_EQ(FocusTask::resolve(board, "main", FocusTask{"main", uid(3), "x", false}), automatic);
  EXPECT_EQ(FocusTask::resolve(board, "main", std::nullopt), automatic);

  // Each stage works on its own copy of the board. Task 3 leaves the active stage while task 2
  // stays in it, so there is still something to fall back to.
  for (Stage away : {Stage::waiting, Stage::done, Stage::queue}) {
    Board changed = board;
    changed.apply(moved(3, away, 40));
    EXPECT_EQ(FocusTask::resolve(changed, "main", chosen(3)), automatic);
  }
  Board removed = board;
  removed.apply(JournalEvent(40, Change::Removed{uid(3)}));
  EXPECT_EQ(FocusTask::resolve(removed, "main", chosen(3)), automatic);
  // With tasks 2 and 3 both done nothing is active, and the result is no focus rather than an
  // empty one.
  Board none = board;
  none.apply(moved(2, Stage::done, 40));
  none.apply(moved(3, Stage::done, 41));
  EXPECT_EQ(FocusTask::resolve(none, "main", chosen(3)), std::nullopt);
}

TEST(FocusTask, TitleIsEmptyWhenMissingOrNotAText) {
  Board board;
  board.apply(added(1, 1, "x"));
  board.apply(JournalEvent(2, Change::Patched{uid(1), {{"title", JSONValue(7.0)}}}));
  // The task has to be active, or there would be no focus whose title could be read.
  board.apply(moved(1, Stage::active, 3));
  EXPECT_EQ(FocusTask::resolve(board, "b", std::nullopt)->title, "");
  board.apply(JournalEvent(4, Change::Patched{uid(1), {{"title", JSONValue()}}}));
  EXPECT_EQ(FocusTask::resolve(board, "b", std::nullopt)->title, "");
}

TEST(FocusTask, FileIsPrettySortedWithEscapedSlashes) {
  TempFolder folder;
  const FocusTask focus{"space:a/b", uid(1), "x/y", true};
  FocusTask::store(focus, folder.open());
  // Compares bytes because the layout itself is fixed: two-space indent, a space on both sides of
  // the colon, sorted keys and no line feed at the end.
  EXPECT_EQ(testing::readBytes(folder.file("focus.json")),
            "{\n"
            "  \"boardID\" : \"space:a\\/b\",\n"
            "  \"id\" : \"00000000-0000-0000-0000-000000000001\",\n"
            "  \"isChosen\" : true,\n"
            "  \"title\" : \"x\\/y\"\n"
            "}");
  EXPECT_EQ(FocusTask::load(folder.open()), focus);
}

TEST(FocusTask, ReadingNeedsAllFourMembersWithTheirTypes) {
  // In order: isChosen missing, id not a UUID, isChosen a string, boardID null, an array at the
  // top, a cut-off object, and no text. None of them gives a partly filled focus.
  const char* const unreadable[] = {
      R"({"boardID":"m","id":"00000000-0000-0000-0000-000000000001","title":"t"})",
      R"({"boardID":"m","id":"not-a-uuid","isChosen":true,"title":"t"})",
      R"({"boardID":"m","id":"00000000-0000-0000-0000-000000000001","isChosen":"yes","title":"t"})",
      R"({"boardID":null,"id":"00000000-0000-0000-0000-000000000001","isChosen":true,"title":"t"})",
      R"([1])",
      "{",
      "",
  };
  for (const char* text : unreadable) EXPECT_EQ(FocusTask::decoded(text), std::nullopt) << text;
  // Any layout, any key order, lower-case UUID digits, extra members.
  EXPECT_EQ(
      FocusTask::decoded(
          R"({"title":"t","isChosen":false,"extra":1,"id":"0000000a-0000-0000-0000-0000000000ff","boardID":"m"})"),
      (FocusTask{"m", *UUID::parse("0000000A-0000-0000-0000-0000000000FF"), "t", false}));
}

TEST(FocusTask, StoreWritesOnlyChangesAndDeletesForNone) {
  TempFolder folder;
  // One env serves all the opens, so its counts add up. A finished write ends in a rename, which
  // makes renames the number of times the file was replaced.
  FaultyEnv env;
  const FocusTask focus = chosen(1);
  FocusTask::store(focus, folder.open(env));
  FocusTask::store(focus, folder.open(env));  // equal: not rewritten
  EXPECT_EQ(env.calls(Op::rename), 1);
  FocusTask::store(chosen(1, "main", "renamed"), folder.open(env));
  EXPECT_EQ(env.calls(Op::rename), 2);
  FocusTask::store(std::nullopt, folder.open(env));
  EXPECT_TRUE(folder.names().empty());
  FocusTask::store(std::nullopt, folder.open(env));  // nothing to delete
  EXPECT_TRUE(folder.names().empty());
}

TEST(FocusTask, RefreshOverAnUnreadableFile) {
  TempFolder folder;
  const std::string path = folder.file("focus.json");
  testing::writeBytes(path, "{broken");
  // Resolving none leaves it (it reads as none, equal to none) ...
  EXPECT_EQ(FocusTask::refresh(Board(), "main", folder.open()), std::nullopt);
  EXPECT_EQ(testing::readBytes(path), "{broken");
  // ... resolving a focus replaces it.
  const auto focus = FocusTask::refresh(twoActive(), "main", folder.open());
  EXPECT_EQ(focus, (FocusTask{"main", uid(2), "two", false}));
  EXPECT_EQ(FocusTask::load(folder.open()), focus);
  // Resolving the same board again stores nothing new.
  FaultyEnv env;
  // Opening the folder through env is counted too, so it is opened once and reused. The expected
  // two are that open and the one that reads the file; a rename or unlink would raise the sum.
  const OpenFolder open = folder.open(env);  // one open of the folder itself
  EXPECT_EQ(FocusTask::refresh(twoActive(), "main", open), focus);
  EXPECT_EQ(env.calls(Op::rename) + env.calls(Op::unlink) + env.calls(Op::open), 2);  // and the read
}

TEST(FocusTask, FailedWriteKeepsTheEarlierFileAndNoTemporary) {
  TempFolder folder;
  FocusTask::store(chosen(1), folder.open());
  const std::string before = testing::readBytes(folder.file("focus.json"));
  // Each step of the write fails in turn, with a fresh env so that faults do not carry over.
  // Storing task 2 over task 1 is a real change; an equal focus would skip the write and not reach
  // the fault.
  for (Op op : {Op::write, Op::fsync, Op::rename}) {
    FaultyEnv env;
    env.inject(op, testing::Fault::fail(ENOSPC));
    FocusTask::store(chosen(2), folder.open(env));  // never throws
    EXPECT_EQ(testing::readBytes(folder.file("focus.json")), before);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"focus.json"});
  }
  FaultyEnv env;
  env.inject(Op::unlink, testing::Fault::fail(EACCES));
  // A failed delete is just as quiet: the old focus stays on disk and no exception comes out.
  FocusTask::store(std::nullopt, folder.open(env));
  EXPECT_EQ(testing::readBytes(folder.file("focus.json")), before);
}

}  // namespace
}  // namespace ovra
