/*
 * Checks PersistentVector by running the same operations on it and on a std::vector and comparing
 * the two through expectSame, by index and by iterator. Sizes cluster around multiples of 32,
 * where the trie changes shape. Copies taken along the way are compared again after further
 * changes, since a write that reached a shared node would show up in them. Two tests look at cost
 * instead of content, using reference counts and a copy counter to show how many elements a change
 * copied.
 */
#include "graph/persistent_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ovra {
namespace {

// Checked while compiling, so an iterator that loses an operator the concept needs stops the build
// before a test can run.
static_assert(std::random_access_iterator<PersistentVector<int>::const_iterator>);

// Reads the contents twice, through operator[] and through iterators, because either path could
// fail alone. A failed ASSERT leaves only this helper; the calling test goes on.
template <class T>
void expectSame(const PersistentVector<T>& actual, const std::vector<T>& expected) {
  // Must stop on a mismatch: the loop below takes its limit from expected and would index past the
  // end of a shorter actual.
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual.empty(), expected.empty());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "index " << i;
  }
  ASSERT_TRUE(std::equal(actual.begin(), actual.end(), expected.begin(), expected.end()));
  // An empty vector has no last element, so back() is called only when there is one.
  if (!expected.empty()) {
    EXPECT_EQ(actual.back(), expected.back());
  }
}

TEST(PersistentVectorTest, EmptyVector) {
  PersistentVector<int> v;
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.begin(), v.end());
  EXPECT_EQ(v, PersistentVector<int>());
}

// Sizes around every boundary of the trie: the tail, the first level, the
// growth of a new root, and deeper.
TEST(PersistentVectorTest, PushBackAndIndexAcrossTrieBoundaries) {
  // 1056 is 32 * 32 + 32 and 33824 is 32 * 32 * 32 + 1056; the entry after each is one element
  // larger, so both sides of the step are built.
  for (std::size_t n : {1u, 31u, 32u, 33u, 64u, 65u, 1024u, 1056u, 1057u, 1088u, 33824u, 33825u, 40000u}) {
    PersistentVector<std::size_t> v;
    std::vector<std::size_t> ref;
    for (std::size_t i = 0; i < n; ++i) {
      // Multiplying by 7 makes the stored value differ from its index (except at 0), so a read
      // that landed on the wrong slot cannot pass by luck.
      v.push_back(i * 7);
      ref.push_back(i * 7);
    }
    SCOPED_TRACE(n);
    expectSame(v, ref);
  }
}

TEST(PersistentVectorTest, CopiesAreIndependentAtEverySize) {
  for (std::size_t n : {0u, 5u, 32u, 33u, 1000u, 1056u, 1057u, 5000u}) {
    SCOPED_TRACE(n);
    PersistentVector<std::string> original;
    std::vector<std::string> ref;
    for (std::size_t i = 0; i < n; ++i) {
      original.push_back(std::to_string(i));
      ref.push_back(std::to_string(i));
    }
    PersistentVector<std::string> copy = original;
    EXPECT_EQ(copy, original);
    copy.push_back("appended");
    // With no elements, n - 1 would wrap around to a huge index. For the nonzero sizes listed, the
    // three indices are distinct: n = 5 writes 0, 4 and 2.
    if (n > 0) {
      copy.set(0, "first");
      copy.set(n - 1, "last");
      copy.set(n / 2, "middle");
    }
    expectSame(original, ref);  // the original never sees the copy's changes

    std::vector<std::string> copyRef = ref;
    copyRef.push_back("appended");
    if (n > 0) {
      copyRef[0] = "first";
      copyRef[n - 1] = "last";
      copyRef[n / 2] = "middle";
    }
    expectSame(copy, copyRef);
    EXPECT_FALSE(copy == original);

    // And the other way round: changing the original leaves the copy alone.
    original.push_back("other");
    if (n > 0) original.set(0, "zero");
    expectSame(copy, copyRef);
  }
}

TEST(PersistentVectorTest, RandomOperationsMatchStdVectorWithSnapshots) {
  // A fixed seed gives the same operations on each run, so a failure can be repeated. Plain % is
  // used on the raw output because the standard distributions may differ between libraries.
  std::mt19937 rng(20240611);
  PersistentVector<int> v;
  std::vector<int> ref;
  std::vector<std::pair<PersistentVector<int>, std::vector<int>>> snapshots;
  for (int step = 0; step < 60000; ++step) {
    int op = static_cast<int>(rng() % 100);
    // About 60% pushes, 30% sets and 10% pops, a net gain of roughly half an element per step, so
    // the vector ends near 30000 elements. An empty vector forces a push, which keeps rng() %
    // ref.size() from dividing by zero and pop_back from having nothing to remove.
    if (op < 60 || ref.empty()) {
      int value = static_cast<int>(rng());
      v.push_back(value);
      ref.push_back(value);
    } else if (op < 90) {
      std::size_t i = rng() % ref.size();
      int value = static_cast<int>(rng());
      v.set(i, value);
      ref[i] = value;
    } else {
      v.pop_back();
      ref.pop_back();
    }
    // Taken at steps 0, 1500 and so on up to 58500, 40 in all, and compared only after the loop,
    // so thousands of later writes have had the chance to disturb them.
    if (step % 1500 == 0) snapshots.emplace_back(v, ref);
    if (step % 5000 == 0) expectSame(v, ref);
  }
  expectSame(v, ref);
  for (const auto& [snap, snapRef] : snapshots) expectSame(snap, snapRef);
}

TEST(PersistentVectorTest, PopBackShrinksThroughEveryBoundaryAndCanRegrow) {
  const std::size_t n = 33825;  // needs a three-level trie
  PersistentVector<std::size_t> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(i);
  // Holding this copy means the pops below run on shared nodes; the last loop checks that they
  // left it whole.
  PersistentVector<std::size_t> full = v;
  for (std::size_t left = n; left > 0; --left) {
    ASSERT_EQ(v.size(), left);
    ASSERT_EQ(v.back(), left - 1);
    // Index reads are dense where the trie loses a leaf or a level, below 70 and around 1024 to
    // 1088, and otherwise happen once per 1000 pops.
    if (left % 1000 == 0 || left < 70 || (left > 1020 && left < 1090)) {
      ASSERT_EQ(v[0], 0u);
      ASSERT_EQ(v[left / 2], left / 2);
    }
    v.pop_back();
  }
  EXPECT_TRUE(v.empty());
  // The refill stores i + 1 where the first fill stored i, so an element left over from before the
  // pops would be noticed: index 1055 must now give 1056.
  for (std::size_t i = 0; i < 2000; ++i) v.push_back(i + 1);
  EXPECT_EQ(v[1999], 2000u);
  EXPECT_EQ(v[1055], 1056u);
  ASSERT_EQ(full.size(), n);
  // 97 is 3 * 32 + 1, so successive samples move one slot along within a leaf of 32.
  for (std::size_t i = 0; i < n; i += 97) ASSERT_EQ(full[i], i);
}

// A change through a copy of a large vector copies only its path: the
// original's elements stay shared, which shows in their reference counts.
TEST(PersistentVectorTest, ChangesToACopyKeepTheRestShared) {
  PersistentVector<std::shared_ptr<int>> original;
  for (int i = 0; i < 10000; ++i) original.push_back(std::make_shared<int>(i));
  // The loop variable has to be a reference: a shared_ptr taken by value would itself raise the
  // count to 2.
  for (const auto& p : original) ASSERT_EQ(p.use_count(), 1);

  PersistentVector<std::shared_ptr<int>> copy = original;
  for (const auto& p : original) ASSERT_EQ(p.use_count(), 1);  // an O(1) copy: no element copied

  copy.set(5000, std::make_shared<int>(-1));
  copy.push_back(std::make_shared<int>(-2));
  long copied = 0;
  for (const auto& p : original) copied += (p.use_count() > 1) ? 1 : 0;
  // set() copied one leaf of 32 elements (one of which it then replaced);
  // push_back copied the 16-element tail.
  EXPECT_LE(copied, 32 + 32);
  EXPECT_EQ(*original[5000], 5000);
  EXPECT_EQ(*copy[5000], -1);
}

// An unshared vector is changed in place: a long run of push_back and set
// copies no element.
TEST(PersistentVectorTest, UnsharedVectorIsChangedInPlace) {
  // Counts copies through a pointer to an outside int, so a copy made anywhere inside the vector
  // adds to the same total.
  struct Counted {
    int* copies;
    int value;
    Counted(int* c, int v) : copies(c), value(v) {}
    Counted(const Counted& o) : copies(o.copies), value(o.value) { ++*copies; }
    Counted& operator=(const Counted& o) {
      copies = o.copies;
      value = o.value;
      ++*copies;
      return *this;
    }
    // Declaring the copy operations suppresses the implicit moves. Without these two lines a move
    // would fall back to a copy and be counted.
    Counted(Counted&&) noexcept = default;
    Counted& operator=(Counted&&) noexcept = default;
  };
  int copies = 0;
  PersistentVector<Counted> v;
  for (int i = 0; i < 5000; ++i) v.push_back(Counted(&copies, i));
  for (int i = 0; i < 5000; i += 7) v.set(static_cast<std::size_t>(i), Counted(&copies, -i));
  EXPECT_EQ(copies, 0);
  EXPECT_EQ(v[4999].value, 4999);
  // 4998 is a multiple of 7, so the set loop reached it and it holds -4998; 4999 is not, and keeps
  // its first value.
  EXPECT_EQ(v[4998 - 4998 % 7].value, -(4998 - 4998 % 7));
}

TEST(PersistentVectorTest, IteratorArithmeticAndEquality) {
  PersistentVector<int> v;
  for (int i = 0; i < 3000; ++i) v.push_back(i);
  auto it = v.begin();
  it += 1500;
  EXPECT_EQ(*it, 1500);
  --it;
  EXPECT_EQ(*it, 1499);
  it -= 1000;
  EXPECT_EQ(*it, 499);
  // 499 + 33 = 532: an offset larger than a leaf of 32, so the read has to leave the iterator's
  // current leaf.
  EXPECT_EQ(it[33], 532);
  EXPECT_EQ(v.end() - v.begin(), 3000);
  EXPECT_EQ(*(v.end() - 1), 2999);
  EXPECT_TRUE(v.begin() < v.end());
  auto found = std::lower_bound(v.begin(), v.end(), 2047);
  EXPECT_EQ(found - v.begin(), 2047);

  PersistentVector<int> same(v.begin(), v.end());
  EXPECT_EQ(same, v);
  same.set(2000, -1);
  EXPECT_NE(same, v);
  EXPECT_EQ(PersistentVector<int>({1, 2, 3}), PersistentVector<int>({1, 2, 3}));
  EXPECT_NE(PersistentVector<int>({1, 2, 3}), PersistentVector<int>({1, 2}));
}

TEST(PersistentVectorTest, MovedFromVectorIsEmptyAndUsable) {
  PersistentVector<int> v{1, 2, 3};
  PersistentVector<int> w = std::move(v);
  EXPECT_EQ(w.size(), 3u);
  EXPECT_TRUE(v.empty());  // NOLINT(bugprone-use-after-move): the state is specified
  v.push_back(9);
  EXPECT_EQ(v[0], 9);
  // Assigning over a vector that holds three elements must replace them: only the single 9 is
  // left.
  w = std::move(v);
  EXPECT_EQ(w.size(), 1u);
}

}  // namespace
}  // namespace ovra
