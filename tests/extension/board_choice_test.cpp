/*
 * Checks which boards and spaces are offered for choice and what choosing one does, on a workspace
 * folder that the fixture makes for each test. The query reads its list from the stored workspace.
 * The intents store the choice as the current board and send a change notice, so the tests look at
 * both the catalogue and the notice count.
 */
#include <gtest/gtest.h>

#include "extension/board_entity.h"
#include "extension/intent_failure.h"
#include "extension/intent_fixture.h"

namespace ovra {
namespace {

using testing::IntentTest;

class BoardChoiceTest : public IntentTest {};

const std::optional<std::string> none;

TEST_F(BoardChoiceTest, TheQueryListsTheWorkspacesBoardsAndSpaces) {
  EXPECT_EQ(BoardQuery::scopes(), (std::vector<BoardEntity>{{"main", "Main", none}}));
  addSpace("space:job", "Job");
  addBoard("desk", "Desk", "space:job");
  addBoard("mail", "Mail", "space:job");
  // With a second space, boards carry their space's name as subtitle. Job holds two boards and so
  // gets an entry of its own; the main space holds one and gets none.
  const std::vector<BoardEntity> expected{{"workspace", "All Spaces", none},
                                          {"main", "Main", "Main Space"},
                                          {"space:job", "Job", none},
                                          {"desk", "Desk", "Job"},
                                          {"mail", "Mail", "Job"}};
  EXPECT_EQ(BoardQuery::scopes(), expected);
  EXPECT_EQ(BoardQuery().suggestedEntities(), expected);
  // The answer follows the order of the list, not of the request: the unknown "gone" is dropped
  // and the repeated "mail" appears once.
  EXPECT_EQ(BoardQuery().entities({"mail", "gone", "main", "mail"}),
            (std::vector<BoardEntity>{expected[1], expected[4]}));
}

TEST_F(BoardChoiceTest, AnUnreadableWorkspaceListsTheStandardCatalogue) {
  writeFileAtomically(joinPath(folder(), "graph.jsonl"), "{\"at\":0,\"change\":{}}\nnot json\n");
  EXPECT_EQ(BoardQuery::scopes(), (std::vector<BoardEntity>{{"main", "Main", none}}));
}

TEST_F(BoardChoiceTest, SwitchBoardMakesTheChoiceCurrentAndAnnouncesIt) {
  addBoard("desk", "Desk");
  // Empties the listener, so that a notice left from adding the board can't be counted as the
  // intent's.
  notices(false);
  SelectBoardIntent{BoardEntity{"desk", "Desk", none}}.perform();
  EXPECT_EQ(workspace().catalog().current, "desk");
  EXPECT_EQ(notices(), 1u);
  try {
    // A board that is gone must fail before anything is stored: below, "desk" is still current and
    // no notice has arrived.
    SelectBoardIntent{BoardEntity{"gone", "Gone", none}}.perform();
    FAIL() << "no failure";
  } catch (const IntentFailure& failure) {
    EXPECT_EQ(failure.localizedText(), "This board no longer exists.");
  }
  EXPECT_EQ(workspace().catalog().current, "desk");
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(BoardChoiceTest, TheFocusFilterSelectsOnlyWhenABoardIsChosen) {
  addBoard("desk", "Desk");
  OvraFocusFilter filter;
  EXPECT_EQ(filter.displayTitle(), "—");
  filter.perform();
  // Without a chosen board the filter must not even create the file that holds the current board,
  // or it would fix a choice nobody made.
  EXPECT_FALSE(readFile(joinPath(folder(), "current.json")));
  EXPECT_EQ(notices(false), 0u);
  filter.board = BoardEntity{"space:main", "Main Space", none};
  EXPECT_EQ(filter.displayTitle(), "Main Space");
  filter.perform();
  EXPECT_EQ(workspace().catalog().current, "space:main");
  EXPECT_EQ(notices(), 1u);
}

TEST_F(BoardChoiceTest, WithoutAPlaceToSaveTheQueryFails) {
  // A plain file stands where a parent folder is needed, so the data home below it can't be
  // created. SetUp sets the variable anew for each test, so it isn't restored here.
  writeFileAtomically(temp_.file("plain"), "x");
  ::setenv("XDG_DATA_HOME", temp_.file("plain/data").c_str(), 1);
  try {
    BoardQuery::scopes();
    FAIL() << "no failure";
  } catch (const IntentFailure& failure) {
    EXPECT_EQ(failure, IntentFailure::noStorage());
  }
  const OvraFocusFilter filter{BoardEntity{"main", "Main", none}};
  EXPECT_THROW(filter.perform(), IntentFailure);
}

}  // namespace
}  // namespace ovra
