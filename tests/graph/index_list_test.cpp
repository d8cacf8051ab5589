/*
 * Exercises a list that keeps its elements in different storage depending on length, and checks
 * that the difference cannot be seen from outside. The tests repeat over a range of lengths and
 * compare against plain vectors built alongside, with SCOPED_TRACE naming the length that failed.
 * Copies may share storage, so appends and removals are checked for leaks into other copies.
 */
#include "graph/index_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph_id.h"

namespace ovra {
namespace {

GraphID item(int i) { return GraphID("item-" + std::to_string(i)); }

std::vector<GraphID> items(int from, int to) {
  std::vector<GraphID> out;
  for (int i = from; i < to; ++i) out.push_back(item(i));
  return out;
}

// Fills the list one append at a time, so a long list passes through each smaller size on its way.
IndexList<GraphID> listOf(const std::vector<GraphID>& values) {
  IndexList<GraphID> list;
  for (const GraphID& v : values) list.push_back(v);
  return list;
}

std::vector<GraphID> walked(const IndexList<GraphID>& list) {
  std::vector<GraphID> out;
  list.forEach([&](const GraphID& id) { out.push_back(id); });
  return out;
}

// Sizes on both sides of where a list leaves its inline elements and its
// small block.
const int kSizes[] = {0, 1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 33, 100};

TEST(IndexListTest, KeepsAppendOrderAtEverySize) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    const std::vector<GraphID> expected = items(0, n);
    const IndexList<GraphID> list = listOf(expected);
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.empty(), n == 0);
    EXPECT_EQ(list.toVector(), expected);
    EXPECT_EQ(walked(list), expected);
    for (int i = 0; i < n; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]);
    // An empty list has no last element to ask for.
    if (n > 0) {
      EXPECT_EQ(list.back(), expected.back());
    }
  }
}

// Appends to either of two copies, and to a copy of a copy, are seen by that
// copy alone, whichever storage they shared.
TEST(IndexListTest, CopiesAreIndependent) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    IndexList<GraphID> original = listOf(items(0, n));
    IndexList<GraphID> copy = original;
    IndexList<GraphID> third;
    // Covers copy assignment, where the line before covers copy construction.
    third = copy;
    original.push_back(GraphID("original"));
    // Both lists now write at index n; if they still shared the place, one element would overwrite
    // the other.
    copy.push_back(GraphID("copy"));
    copy.push_back(GraphID("copy again"));

    std::vector<GraphID> expectOriginal = items(0, n);
    expectOriginal.push_back(GraphID("original"));
    std::vector<GraphID> expectCopy = items(0, n);
    expectCopy.push_back(GraphID("copy"));
    expectCopy.push_back(GraphID("copy again"));
    EXPECT_EQ(original.toVector(), expectOriginal);
    EXPECT_EQ(copy.toVector(), expectCopy);
    EXPECT_EQ(third.toVector(), items(0, n));

    IndexList<GraphID> moved = std::move(copy);
    EXPECT_EQ(moved.toVector(), expectCopy);
    EXPECT_EQ(copy.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  }
}

TEST(IndexListTest, RemoveAllKeepsTheOrderOfTheRestAndSparesCopies) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    std::vector<GraphID> values;
    std::vector<GraphID> expected;
    for (int i = 0; i < n; ++i) {
      // Indexes 1, 4, 7 and so on hold the value to remove: for n = 5 the list is 0, gone, 2, 3,
      // gone and the rest is 0, 2, 3. Lengths 0 and 1 have nothing to remove.
      values.push_back(i % 3 == 1 ? GraphID("gone") : item(i));
      if (i % 3 != 1) expected.push_back(item(i));
    }
    IndexList<GraphID> list = listOf(values);
    // Taken before the removal, so that a removal done in place on shared storage would show up
    // here.
    const IndexList<GraphID> before = list;
    list.removeAll(GraphID("gone"));
    EXPECT_EQ(list.toVector(), expected);
    EXPECT_EQ(before.toVector(), values);
    // An append after the removal has to land right behind the last element that was kept.
    list.push_back(GraphID("after"));
    EXPECT_EQ(list.back(), GraphID("after"));
  }
}

TEST(IndexListTest, EqualityComparesElementsWhateverTheStorage) {
  const IndexList<std::size_t> empty;
  IndexList<std::size_t> grown;
  for (std::size_t i = 0; i < 20; ++i) grown.push_back(i);
  IndexList<std::size_t> rebuilt;
  for (std::size_t i = 0; i < 20; ++i) rebuilt.push_back(i);
  EXPECT_EQ(grown, rebuilt);
  // A copy may share storage with its source, whereas the rebuilt list above was filled
  // separately; both have to compare equal.
  EXPECT_EQ(grown, IndexList<std::size_t>(grown));
  EXPECT_NE(grown, empty);
  rebuilt.push_back(20);
  EXPECT_NE(grown, rebuilt);
  IndexList<std::size_t> one;
  one.push_back(7);
  IndexList<std::size_t> other;
  other.push_back(8);
  // With equal sizes the result can come just from comparing the elements.
  EXPECT_NE(one, other);
}

}  // namespace
}  // namespace ovra
