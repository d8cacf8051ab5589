/*
 * Checks how a catalogue of spaces and boards becomes the flat list a user picks from, with
 * catalogues built in memory and no folder involved. The list grows with the catalogue: a lone
 * board stands by itself, several boards put "All Spaces" first, and several spaces add subtitles
 * and, where a space has more than one board, an entry for that space.
 */
#include <gtest/gtest.h>

#include "extension/board_entity.h"

namespace ovra {
namespace {

// Leaving out the space gives a board that names none, which the three-board test uses for "Home".
BoardInfo board(std::string id, std::string name, std::optional<std::string> space = std::nullopt) {
  BoardInfo b;
  b.id = std::move(id);
  b.name = std::move(name);
  b.space = std::move(space);
  return b;
}

BoardCatalog catalog(std::vector<SpaceInfo> spaces, std::vector<BoardInfo> boards) {
  BoardCatalog c;
  c.spaces = std::move(spaces);
  c.boards = std::move(boards);
  c.current = "main";
  return c;
}

const std::optional<std::string> none;

TEST(BoardQueryScopes, OneSpaceOneBoardIsTheBoardAlone) {
  EXPECT_EQ(BoardQuery::scopes(catalog({SpaceInfo::main()}, {BoardInfo::main()})),
            (std::vector<BoardEntity>{{"main", "Main", none}}));
}

// With a single space a subtitle would tell nothing apart, so none is given, whether the board
// names its space or not. The space gets no entry either, since "All Spaces" covers the same three
// boards.
TEST(BoardQueryScopes, OneSpaceThreeBoardsStartsWithAllSpaces) {
  EXPECT_EQ(BoardQuery::scopes(catalog({SpaceInfo::main()},
                                       {BoardInfo::main(), board("b2", "Work", "main"),
                                        board("b3", "Home")})),
            (std::vector<BoardEntity>{{"workspace", "All Spaces", none},
                                      {"main", "Main", none},
                                      {"b2", "Work", none},
                                      {"b3", "Home", none}}));
}

// Each space holds just one board, so an entry for the space would only repeat that board. The
// main space has a stored name here, and "Life" is shown in place of "Main Space".
TEST(BoardQueryScopes, TwoSpacesOneBoardEachCarryTheSpaceAsSubtitle) {
  EXPECT_EQ(BoardQuery::scopes(catalog({{"main", "Life", std::nullopt}, {"s2", "Job", std::nullopt}},
                                       {BoardInfo::main(), board("b2", "Desk", "s2")})),
            (std::vector<BoardEntity>{{"workspace", "All Spaces", none},
                                      {"main", "Main", "Life"},
                                      {"b2", "Desk", "Job"}}));
}

// Boards are grouped by space, not kept in catalogue order: "b3" is stored after "b2" but is
// listed first, because it falls to the main space. That also makes two boards there, hence the
// "space:main" entry, while Job with one board has none.
TEST(BoardQueryScopes, ASpaceWithTwoBoardsGetsItsOwnEntry) {
  // The first space is unnamed and has two boards; a board of an unknown
  // space counts as the main space's.
  EXPECT_EQ(
      BoardQuery::scopes(catalog({SpaceInfo::main(), {"s2", "Job", std::nullopt}},
                                 {BoardInfo::main(), board("b2", "Desk", "s2"),
                                  board("b3", "Garden", "nowhere")})),
      (std::vector<BoardEntity>{{"workspace", "All Spaces", none},
                                {"space:main", "Main Space", none},
                                {"main", "Main", "Main Space"},
                                {"b3", "Garden", "Main Space"},
                                {"b2", "Desk", "Job"}}));
}

TEST(BoardQueryScopes, StandardCatalogueListsTheMainBoard) {
  EXPECT_EQ(BoardQuery::scopes(BoardCatalog::standard()),
            (std::vector<BoardEntity>{{"main", "Main", none}}));
}

// The three fields must survive the way out and back, since the entity is rebuilt from its
// representation alone.
TEST(BoardEntity, RepresentationAndBack) {
  const BoardEntity entity{"b2", "Desk", "Job"};
  EXPECT_EQ(entity.representation(), (IntentEntity{"b2", "Desk", "Job"}));
  EXPECT_EQ(BoardEntity::from(entity.representation()), entity);
}

}  // namespace
}  // namespace ovra
