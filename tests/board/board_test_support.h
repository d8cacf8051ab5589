// Small helpers shared by the board tests: fixed identifiers, events, and a
// check that a failing operation throws the expected OvraCoreError and leaves
// the board as it was.
#ifndef OVRA_TESTS_BOARD_BOARD_TEST_SUPPORT_H_
#define OVRA_TESTS_BOARD_BOARD_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/journal_event.h"
#include "model/change.h"
#include "model/ovra_core_error.h"
#include "platform/uuid.h"

namespace ovra::board_test {

// A fixed identifier whose last byte is `n` (so lower n sorts first).
inline UUID uid(std::uint8_t n) {
  UUID::Bytes bytes{};
  bytes[15] = n;
  return UUID(bytes);
}

inline JournalEvent at(Date moment, Change change) { return JournalEvent(moment, std::move(change)); }

inline Change added(std::uint8_t n, std::string title = "task") {
  return Change::Added{uid(n), std::move(title), std::nullopt, std::nullopt};
}
inline Change moved(std::uint8_t n, Stage to, std::optional<std::string> reason = std::nullopt) {
  return Change::Moved{uid(n), to, std::move(reason)};
}

// `operation(board)` must throw exactly `expected` and change nothing.
template <typename Operation>
void expectFailure(Board& board, const OvraCoreError& expected, Operation&& operation) {
  const Board before = board;
  try {
    operation(board);
    ADD_FAILURE() << "expected " << expected.what() << ", nothing was thrown";
  } catch (const OvraCoreError& error) {
    EXPECT_EQ(error, expected) << "thrown: " << error.what() << ", expected: " << expected.what();
  }
  EXPECT_TRUE(board == before) << "a failed operation changed the board";
}

// The ranks of the queue in display order.
inline std::vector<double> queueRanks(const Board& board) {
  std::vector<double> ranks;
  for (const Item& item : board.items(Stage::queue)) ranks.push_back(item.rank);
  return ranks;
}

}  // namespace ovra::board_test

#endif  // OVRA_TESTS_BOARD_BOARD_TEST_SUPPORT_H_
