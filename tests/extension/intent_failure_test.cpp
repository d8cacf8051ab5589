/*
 * Checks the texts that a failed intent shows and how errors of the core become such failures. An
 * OvraCoreError is converted by the IntentFailure constructor, which keeps only what the text
 * needs, and localizedText() then words it. The last test covers the names shown for boards.
 */
#include "extension/intent_failure.h"

#include <gtest/gtest.h>

#include "extension/board_name.h"

namespace ovra {
namespace {

TEST(IntentFailure, EveryCaseShowsItsText) {
  const std::pair<IntentFailure, std::string> cases[] = {
      {IntentFailure::limitReached(3), "Limit of 3 reached. Open Ovra and decide what to let go."},
      {IntentFailure::corruptJournal(12), "The journal is damaged at line 12."},
      {IntentFailure::legacyUnreadable("records.jsonl"),
       "The old data file “records.jsonl” can't be read. Nothing was changed: fix or move the "
       "file and open Ovra again."},
      {IntentFailure::storage("disk full"), "disk full"},
      {IntentFailure::noStorage(), "No place to save tasks."},
      {IntentFailure::emptyTitle(), "A task needs a title."},
      {IntentFailure::notFound(), "This task is no longer on the board."},
      {IntentFailure::alreadyThere(), "The task is already there."},
      {IntentFailure::invalidLimit(), "A limit must be between 1 and 99."},
      {IntentFailure::emptyQueue(), "The queue is empty."},
      {IntentFailure::allBlocked(), "Everything in the queue waits for other tasks."},
      {IntentFailure::boardGone(), "This board no longer exists."},
      {IntentFailure::spaceGone(), "This space no longer exists."},
      {IntentFailure::recordGone(), "This record no longer exists."},
      {IntentFailure::mainBoard(), "The main board can't be removed."},
      {IntentFailure::mainSpace(), "The main space can't be removed."},
      {IntentFailure::schema(),
       "The task doesn't fit the task schema. Open Ovra and add it there."},
  };
  // Counts the rows of this table, not the cases of IntentFailure: a new case goes unnoticed until
  // it gets a row here, and the number must then grow with it.
  EXPECT_EQ(std::size(cases), 17u);
  for (const auto& [failure, text] : cases) EXPECT_EQ(failure.localizedText(), text) << failure.what();
}

TEST(IntentFailure, StoragePassesItsMessageThroughUntouched) {
  // The percent sign and "%@" would be altered if the message were used as a format string, so
  // they show that it is passed on as plain text.
  const std::string message = "write /x/graph.jsonl: 100% of %@ used";
  const IntentFailure failure(OvraCoreError::storage(message));
  EXPECT_EQ(failure.localizedText(), message);
  // An empty message stays empty; no general text takes its place.
  EXPECT_EQ(IntentFailure::storage("").localizedText(), "");
}

TEST(IntentFailure, FromEveryDomainError) {
  const UUID id = UUID::random();
  const std::pair<OvraCoreError, IntentFailure> cases[] = {
      {OvraCoreError::invalidLimit(120), IntentFailure::invalidLimit()},
      {OvraCoreError::unknownItem(id), IntentFailure::notFound()},
      {OvraCoreError::alreadyThere(id, Stage::done), IntentFailure::alreadyThere()},
      {OvraCoreError::limitReached(Stage::active, 3), IntentFailure::limitReached(3)},
      {OvraCoreError::corruptJournal(12), IntentFailure::corruptJournal(12)},
      {OvraCoreError::unknownBoard("b"), IntentFailure::boardGone()},
      {OvraCoreError::storage("no space"), IntentFailure::storage("no space")},
      {OvraCoreError::unknownProperty("p"), IntentFailure::schema()},
      {OvraCoreError::invalidValue("v"), IntentFailure::schema()},
      {OvraCoreError::readOnlyProperty("p"), IntentFailure::schema()},
      {OvraCoreError::requiredProperty("p"), IntentFailure::schema()},
      {OvraCoreError::unknownRecord("r"), IntentFailure::recordGone()},
      {OvraCoreError::unknownSpace("s"), IntentFailure::spaceGone()},
      {OvraCoreError::unknownType("t"), IntentFailure::schema()},
      {OvraCoreError::legacyUnreadable("boards.json"), IntentFailure::legacyUnreadable("boards.json")},
      {OvraCoreError::graph(GraphError::metaIsReadOnly(GraphID("meta:type"))), IntentFailure::schema()},
      {OvraCoreError::emptyTitle(), IntentFailure::emptyTitle()},
      {OvraCoreError::mainBoardIsPermanent(), IntentFailure::mainBoard()},
      {OvraCoreError::mainSpaceIsPermanent(), IntentFailure::mainSpace()},
  };
  // The error's own what() is printed on a mismatch, because several rows expect the same failure
  // and it alone tells them apart.
  for (const auto& [error, failure] : cases) {
    EXPECT_EQ(IntentFailure(error), failure) << error.what();
  }
  // The stage of a reached limit is not part of the text.
  EXPECT_EQ(IntentFailure(OvraCoreError::limitReached(Stage::waiting, 5)).localizedText(),
            "Limit of 5 reached. Open Ovra and decide what to let go.");
}

// The identifier "workspace" wins over a stored name, so "Everything" isn't shown. The main board
// shows "Main" until it is given another name, and another board without a name yields an empty
// string.
TEST(BoardName, AllSpacesMainOrTheStoredName) {
  BoardInfo main = BoardInfo::main();
  EXPECT_EQ(BoardName::string(main), "Main");
  main.name = "Home";
  EXPECT_EQ(BoardName::string(main), "Home");
  BoardInfo all;
  all.id = "workspace";
  all.name = "Everything";
  EXPECT_EQ(BoardName::string(all), "All Spaces");
  BoardInfo other;
  other.id = "b1";
  EXPECT_EQ(BoardName::string(other), "");
}

}  // namespace
}  // namespace ovra
