#include "graph/persistent_map.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace ovra {
namespace {

// Every key hashes into one of a few buckets, so most keys collide on the
// whole hash and land in collision nodes.
struct BadHash {
  std::size_t operator()(int key) const { return static_cast<std::size_t>(key % 3); }
};

// Hashes that differ only in their top bits (as weak hashes of aligned
// pointers differ only above the alignment): the map must still tell every
// key apart.
struct DeepHash {
  std::size_t operator()(int key) const { return static_cast<std::size_t>(key) << 58; }
};

template <class Map, class K, class V>
void expectSame(const Map& actual, const std::unordered_map<K, V>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual.empty(), expected.empty());
  for (const auto& [key, value] : expected) {
    const V* found = actual.find(key);
    ASSERT_NE(found, nullptr) << "missing key";
    ASSERT_EQ(*found, value);
  }
  std::size_t visited = 0;
  actual.for_each([&](const K& key, const V& value) {
    ++visited;
    auto it = expected.find(key);
    ASSERT_NE(it, expected.end()) << "unexpected key";
    ASSERT_EQ(it->second, value);
  });
  EXPECT_EQ(visited, expected.size());
}

TEST(PersistentMapTest, EmptyMap) {
  PersistentMap<std::string, int> m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find("a"), nullptr);
  EXPECT_FALSE(m.contains("a"));
  EXPECT_EQ(m.find_mutable("a"), nullptr);
  EXPECT_FALSE(m.erase("a"));
  int visits = 0;
  m.for_each([&](const std::string&, int) { ++visits; });
  EXPECT_EQ(visits, 0);
}

TEST(PersistentMapTest, InsertAssignFindErase) {
  PersistentMap<std::string, int> m;
  m.insert_or_assign("a", 1);
  m.insert_or_assign("b", 2);
  m.insert_or_assign("a", 3);  // assigns; no new entry
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(*m.find("a"), 3);
  EXPECT_TRUE(m.contains("b"));
  *m.find_mutable("b") = 20;
  EXPECT_EQ(*m.find("b"), 20);
  EXPECT_TRUE(m.erase("a"));
  EXPECT_FALSE(m.erase("a"));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.find("a"), nullptr);
  EXPECT_TRUE(m.erase("b"));
  EXPECT_TRUE(m.empty());
  m.insert_or_assign("c", 5);
  EXPECT_EQ(*m.find("c"), 5);
}

// A value whose copy may throw (as a string's or a JSON value's may), so the
// map keeps it in a box of its own; it counts its copies.
struct Heavy {
  static inline long copies = 0;
  int v = 0;
  Heavy(int v) : v(v) {}  // NOLINT(google-explicit-constructor): built from test ints
  Heavy(const Heavy& other) : v(other.v) { ++copies; }
  Heavy& operator=(const Heavy& other) {
    v = other.v;
    ++copies;
    return *this;
  }
  Heavy(Heavy&&) noexcept = default;
  Heavy& operator=(Heavy&&) noexcept = default;
  friend bool operator==(const Heavy& a, const Heavy& b) { return a.v == b.v; }
};

int& plain(int& v) { return v; }
int& plain(Heavy& h) { return h.v; }

// A fixed-seed run of inserts, assigns, erases and in-place changes, checked
// against std::unordered_map, with snapshots taken along the way that must
// keep their contents. V is int (entries held in the trie nodes) or Heavy
// (entries in boxes of their own).
template <class Hash, class V = int>
void randomRun(unsigned seed, int keyRange, int steps) {
  std::mt19937 rng(seed);
  PersistentMap<int, V, Hash> m;
  std::unordered_map<int, V> ref;
  std::vector<std::pair<PersistentMap<int, V, Hash>, std::unordered_map<int, V>>> snapshots;
  for (int step = 0; step < steps; ++step) {
    int key = static_cast<int>(rng() % static_cast<unsigned>(keyRange));
    int op = static_cast<int>(rng() % 100);
    if (op < 50) {
      int value = static_cast<int>(rng());
      m.insert_or_assign(key, value);
      ref.insert_or_assign(key, value);
    } else if (op < 80) {
      ASSERT_EQ(m.erase(key), ref.erase(key) == 1);
    } else if (op < 95) {
      V* p = m.find_mutable(key);
      auto it = ref.find(key);
      ASSERT_EQ(p != nullptr, it != ref.end());
      if (p != nullptr) {
        plain(*p) += 1;
        plain(it->second) += 1;
      }
    } else {
      ASSERT_EQ(m.contains(key), ref.count(key) == 1);
    }
    if (step % (steps / 40) == 0) snapshots.emplace_back(m, ref);
  }
  expectSame(m, ref);
  for (const auto& [snap, snapRef] : snapshots) expectSame(snap, snapRef);
}

TEST(PersistentMapTest, RandomOperationsMatchUnorderedMap) {
  randomRun<std::hash<int>>(7, 20000, 200000);
  randomRun<std::hash<int>, Heavy>(8, 20000, 200000);
}

TEST(PersistentMapTest, RandomOperationsWithFullHashCollisions) {
  randomRun<BadHash>(11, 300, 30000);
  randomRun<BadHash, Heavy>(12, 300, 30000);
}

TEST(PersistentMapTest, RandomOperationsWithHashesDifferingOnlyInHighBits) {
  randomRun<DeepHash>(13, 64, 20000);
  randomRun<DeepHash, Heavy>(14, 64, 20000);
}

// A change to a copy of a large map copies trie nodes, not the values they
// hold: at most the one value handed out for change is copied.
TEST(PersistentMapTest, ChangesToACopyCopyNoOtherValue) {
  PersistentMap<int, Heavy> original;
  for (int i = 0; i < 100000; ++i) original.insert_or_assign(i, Heavy(i));
  Heavy::copies = 0;
  for (int i = 0; i < 100000; i += 7) plain(*original.find_mutable(i)) += 0;  // unshared: in place
  EXPECT_EQ(Heavy::copies, 0);

  PersistentMap<int, Heavy> copy = original;
  copy.insert_or_assign(-1, Heavy(-1));  // a new key
  copy.insert_or_assign(5, Heavy(-5));   // an assignment over a shared entry
  EXPECT_TRUE(copy.erase(6));
  EXPECT_EQ(Heavy::copies, 0);

  plain(*copy.find_mutable(7)) = -7;  // the shared entry is copied once...
  EXPECT_EQ(Heavy::copies, 1);
  plain(*copy.find_mutable(7)) = -70;  // ...and is this copy's own from then on
  plain(*copy.find_mutable(5)) = -50;  // assigned above: already its own
  EXPECT_EQ(Heavy::copies, 1);

  EXPECT_EQ(original.size(), 100000u);
  EXPECT_EQ(copy.size(), 100000u);
  for (int k : {5, 6, 7}) EXPECT_EQ(original.find(k)->v, k);
  EXPECT_EQ(original.find(-1), nullptr);
  EXPECT_EQ(copy.find(5)->v, -50);
  EXPECT_EQ(copy.find(6), nullptr);
  EXPECT_EQ(copy.find(7)->v, -70);
  EXPECT_EQ(copy.find(-1)->v, -1);
  EXPECT_EQ(copy.find(8)->v, 8);

  // The original, changed after the copy, does not disturb it either.
  plain(*original.find_mutable(8)) = 800;
  EXPECT_EQ(copy.find(8)->v, 8);
  EXPECT_EQ(Heavy::copies, 2);
}

TEST(PersistentMapTest, CollidingKeysEraseDownToOneAndBack) {
  PersistentMap<int, std::string, BadHash> m;
  for (int k = 0; k < 30; ++k) m.insert_or_assign(k, std::to_string(k));
  PersistentMap<int, std::string, BadHash> before = m;
  for (int k = 0; k < 30; ++k) {
    if (k % 3 != 0 || k == 27) continue;
    ASSERT_TRUE(m.erase(k));
  }
  // Keys 1, 2, 4, 5 ... with other hashes remain; of bucket 0 only 27 is left.
  EXPECT_EQ(m.size(), 30u - 9u);
  EXPECT_EQ(*m.find(27), "27");
  EXPECT_EQ(m.find(3), nullptr);
  EXPECT_EQ(*m.find(29), "29");
  m.insert_or_assign(3, "three");
  EXPECT_EQ(*m.find(3), "three");
  EXPECT_EQ(*m.find(27), "27");
  EXPECT_EQ(before.size(), 30u);
  for (int k = 0; k < 30; ++k) ASSERT_EQ(*before.find(k), std::to_string(k));
}

TEST(PersistentMapTest, CopiesAreIndependent) {
  PersistentMap<std::string, std::string> original;
  std::unordered_map<std::string, std::string> ref;
  for (int i = 0; i < 5000; ++i) {
    original.insert_or_assign(std::string("k").append(std::to_string(i)), std::to_string(i));
    ref[std::string("k").append(std::to_string(i))] = std::to_string(i);
  }
  PersistentMap<std::string, std::string> copy = original;
  EXPECT_EQ(copy, original);

  copy.insert_or_assign("new", "n");
  copy.insert_or_assign("k1", "changed");
  *copy.find_mutable("k2") = "mutated";
  EXPECT_TRUE(copy.erase("k3"));
  expectSame(original, ref);

  std::unordered_map<std::string, std::string> copyRef = ref;
  copyRef["new"] = "n";
  copyRef["k1"] = "changed";
  copyRef["k2"] = "mutated";
  copyRef.erase("k3");
  expectSame(copy, copyRef);
  EXPECT_FALSE(copy == original);

  // Changing the original afterwards leaves the copy alone too.
  *original.find_mutable("k2") = "original side";
  original.erase("k4");
  expectSame(copy, copyRef);
}

// find_mutable on a key that is missing must not unshare anything, and on a
// present key must give a pointer the other copy never sees.
TEST(PersistentMapTest, FindMutableOnSharedCopies) {
  PersistentMap<int, std::shared_ptr<int>> original;
  for (int i = 0; i < 10000; ++i) original.insert_or_assign(i, std::make_shared<int>(i));
  PersistentMap<int, std::shared_ptr<int>> copy = original;

  EXPECT_EQ(copy.find_mutable(-5), nullptr);
  EXPECT_FALSE(copy.erase(-5));
  long shared = 0;
  original.for_each([&](const int&, const std::shared_ptr<int>& p) { shared += p.use_count() > 1 ? 1 : 0; });
  EXPECT_EQ(shared, 0);  // nothing was copied

  std::shared_ptr<int>* p = copy.find_mutable(1234);
  ASSERT_NE(p, nullptr);
  *p = std::make_shared<int>(-1);
  EXPECT_EQ(**original.find(1234), 1234);
  EXPECT_EQ(**copy.find(1234), -1);

  // Only the nodes on the path were copied: a handful of entries, not the map.
  original.for_each([&](const int&, const std::shared_ptr<int>& p) { shared += p.use_count() > 1 ? 1 : 0; });
  EXPECT_GT(shared, 0);
  EXPECT_LE(shared, 3 * 32);
}

// Many changes to a copy of a large map leave most of its memory shared.
TEST(PersistentMapTest, ManyChangesToACopyKeepTheRestShared) {
  PersistentMap<int, std::shared_ptr<int>> original;
  for (int i = 0; i < 100000; ++i) original.insert_or_assign(i, std::make_shared<int>(i));
  PersistentMap<int, std::shared_ptr<int>> copy = original;
  for (int i = 0; i < 100; ++i) {
    copy.insert_or_assign(i * 997, std::make_shared<int>(-i));
    copy.erase(i * 991 + 1);
  }
  long copiedEntries = 0;
  original.for_each([&](const int&, const std::shared_ptr<int>& p) { copiedEntries += p.use_count() > 1 ? 1 : 0; });
  // Each change copies at most one leaf node's entries (up to 32) per level.
  EXPECT_LE(copiedEntries, 200 * 32 * 2);
  EXPECT_LT(copiedEntries, 100000 / 5);
  for (int i = 0; i < 100000; i += 101) ASSERT_EQ(**original.find(i), i);
}

TEST(PersistentMapTest, UnsharedMapIsChangedInPlace) {
  PersistentMap<int, std::shared_ptr<int>> m;
  std::vector<std::shared_ptr<int>> held;
  for (int i = 0; i < 3000; ++i) {
    held.push_back(std::make_shared<int>(i));
    m.insert_or_assign(i, held.back());
  }
  for (int i = 0; i < 3000; i += 3) *m.find_mutable(i) = held[static_cast<std::size_t>(i)];
  for (int i = 0; i < 3000; i += 5) m.erase(i);
  // Had any node been copied, some value would be held by a stray copy too.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(held[static_cast<std::size_t>(i)].use_count(), i % 5 == 0 ? 1 : 2) << i;
  }
}

TEST(PersistentMapTest, EqualityIgnoresInsertionOrder) {
  PersistentMap<std::string, int> a;
  PersistentMap<std::string, int> b;
  for (int i = 0; i < 500; ++i) a.insert_or_assign(std::to_string(i), i);
  for (int i = 499; i >= 0; --i) b.insert_or_assign(std::to_string(i), i);
  EXPECT_EQ(a, b);
  b.insert_or_assign("7", 8);
  EXPECT_NE(a, b);
  b.insert_or_assign("7", 7);
  EXPECT_EQ(a, b);
  b.erase("8");
  EXPECT_NE(a, b);
}

TEST(PersistentMapTest, MovedFromMapIsEmptyAndUsable) {
  PersistentMap<int, int> m;
  m.insert_or_assign(1, 1);
  PersistentMap<int, int> n = std::move(m);
  EXPECT_EQ(n.size(), 1u);
  EXPECT_TRUE(m.empty());  // NOLINT(bugprone-use-after-move): the state is specified
  m.insert_or_assign(2, 2);
  EXPECT_EQ(*m.find(2), 2);
}

}  // namespace
}  // namespace ovra
