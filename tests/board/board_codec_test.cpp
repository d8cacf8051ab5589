#include "board/board_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "board/board_test_support.h"

namespace ovra {
namespace {

using board_test::added;
using board_test::at;
using board_test::moved;
using board_test::uid;

// A board with something in every field: tasks in each stage, with values,
// a type, comments, a kept-until, an override and a rank of their own; a
// removed task; limits with a waiting limit and their epoch; each board's
// limits, each task's home and blockers.
Board fullBoard() {
  Board board;
  Change::Values values{{"notes", JSONValue("Ein Büro — 確認")},
                        {"tags", JSONValue(JSONValue::Array{JSONValue(1.5), JSONValue(true)})}};
  board.apply(at(100, Change::Added{uid(1), "first", values, std::nullopt}));
  board.apply(at(101, added(2, "second")));
  board.apply(at(102, added(3, "third")));
  board.apply(at(103, added(4, "fourth")));
  board.apply(at(104, added(5, "gone")));
  board.apply(at(110, Change::LimitsChanged{Limits{2, 4}}));
  board.apply(at(120, moved(2, Stage::active)));
  board.apply(at(121, moved(3, Stage::active)));
  board.apply(at(122, moved(4, Stage::active, "urgent")));
  board.apply(at(123, moved(4, Stage::waiting)));
  board.apply(at(124, moved(3, Stage::done)));
  board.apply(at(125, Change::Commented{uid(2), "first note"}));
  board.apply(at(126, Change::Commented{uid(2), "second note"}));
  board.apply(at(127, Change::Kept{uid(4), 9000}));
  board.apply(at(128, Change::Ranked{uid(1), -2.25}));
  board.apply(at(129, Change::Removed{uid(5)}));
  board.boardLimits.insert_or_assign("board:a", Limits{3, std::nullopt});
  board.boardLimits.insert_or_assign("board:b", Limits{5, 1});
  board.homes.insert_or_assign(uid(1), "board:a");
  board.homes.insert_or_assign(uid(2), "board:b");
  board.blockers.insert_or_assign(uid(4), std::vector<UUID>{uid(2), uid(1)});
  return board;
}

std::string encoded(const Board& board) {
  std::string form;
  BoardCodec::encode(board, form);
  return form;
}

TEST(BoardCodec, ReadsBackTheBoardItWrote) {
  const Board board = fullBoard();
  ASSERT_EQ(board.items().size(), 4u);
  ASSERT_EQ(board.removedItems().size(), 1u);
  ASSERT_EQ(board.overrides.size(), 1u);
  std::optional<Board> back = BoardCodec::decode(encoded(board), board.types, board.defaultType);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == board);
  // The queue's rank index is rebuilt: the next add goes after the highest
  // rank and a return to the queue before the lowest, as on the original.
  Board original = board;
  for (Board* b : {&*back, &original}) {
    b->apply(at(200, added(9, "next")));
    b->apply(at(201, moved(2, Stage::queue)));
    b->apply(at(202, Change::Restored{uid(5)}));
  }
  EXPECT_TRUE(*back == original);
  EXPECT_EQ(board_test::queueRanks(*back), board_test::queueRanks(original));
}

// An open part reads back with what it knows of its whole board, and goes
// on from there as the one written does.
TEST(BoardCodec, ReadsBackAnOpenPart) {
  Board open = fullBoard().openPart(0);
  ASSERT_TRUE(open.cut().has_value());
  EXPECT_EQ(open.count(Stage::queue), 1);
  std::optional<Board> back = BoardCodec::decode(encoded(open), open.types, open.defaultType);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == open);
  for (Board* b : {&*back, &open}) b->apply(at(300, moved(2, Stage::done)));
  EXPECT_TRUE(*back == open);
  EXPECT_EQ(back->cut()->finished->count, 2);
  // One that no longer knows its finished tasks reads back so too.
  open.apply(at(400, Change::LimitsChanged{Limits{1, 1}}));
  back = BoardCodec::decode(encoded(open), open.types, open.defaultType);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == open);
}

// A board has one form, whatever order its maps hold its tasks in: one read
// back, whose tasks went into its map in another order, writes the very same
// bytes; and a form whose tasks come in another order is not one.
TEST(BoardCodec, ABoardHasOneForm) {
  Board board;
  for (std::uint8_t n = 40; n > 0; --n) board.apply(at(100 + n, added(n, "task " + std::to_string(n % 10))));
  const std::string form = encoded(board);
  const std::optional<Board> back = BoardCodec::decode(form, board.types, board.defaultType);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(encoded(*back), form);

  // Two tasks of forms alike in length, swapped in place.
  Board two;
  two.apply(at(100, added(1, "one")));
  two.apply(at(100, added(2, "two")));
  std::string swapped = encoded(two);
  const auto offsetOf = [&](std::uint8_t n) {
    const UUID::Bytes bytes = uid(n).bytes();
    return swapped.find(std::string(bytes.begin(), bytes.end()));
  };
  const std::size_t firstAt = offsetOf(1);
  const std::size_t secondAt = offsetOf(2);
  ASSERT_LT(firstAt, secondAt);
  const std::size_t length = secondAt - firstAt;
  const std::string first = swapped.substr(firstAt, length);
  swapped.replace(firstAt, length, swapped.substr(secondAt, length));
  swapped.replace(secondAt, length, first);
  ASSERT_NE(swapped, encoded(two));
  EXPECT_FALSE(BoardCodec::decode(swapped, two.types, two.defaultType).has_value());
}

// The same holds for the sorted maps: two tasks' boards swapped in place
// read as the same board, but are not its form.
TEST(BoardCodec, MapEntriesOutOfKeyOrderAreNotTheForm) {
  const Board board = fullBoard();
  const std::string form = encoded(board);
  const auto home = [](std::uint8_t n, const std::string& id) {
    const UUID::Bytes bytes = uid(n).bytes();
    std::string entry(bytes.begin(), bytes.end());
    entry += static_cast<char>(id.size());
    entry += id;
    return entry;
  };
  const std::string first = home(1, "board:a"), second = home(2, "board:b");
  const std::size_t at = form.find(first + second);
  ASSERT_NE(at, std::string::npos);
  std::string swapped = form;
  swapped.replace(at, first.size() + second.size(), second + first);
  EXPECT_FALSE(BoardCodec::decode(swapped, board.types, board.defaultType).has_value());
  EXPECT_TRUE(BoardCodec::decode(form, board.types, board.defaultType).has_value());
}

TEST(BoardCodec, RejectsAnythingElse) {
  const Board empty;
  for (const Board& board : {fullBoard(), fullBoard().openPart(0)}) {
    const std::string form = encoded(board);
    for (std::size_t n = 0; n < form.size(); ++n) {
      EXPECT_FALSE(BoardCodec::decode(form.substr(0, n), empty.types, std::nullopt)) << n;
    }
    EXPECT_FALSE(BoardCodec::decode(form + '\0', empty.types, std::nullopt));
    std::string otherForm = form;
    otherForm[0] = static_cast<char>(otherForm[0] + 1);
    EXPECT_FALSE(BoardCodec::decode(otherForm, empty.types, std::nullopt));
  }
}

}  // namespace
}  // namespace ovra
