/*
 * Checks that asking the pool twice for the same bytes gives identifiers over one storage, while
 * different bytes get storage of their own even when the identifiers compare equal. Each test
 * fills its own pool through get, and sharesStorageWith tells shared storage from mere equality.
 */
#include "graph/graph_id_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovra {
namespace {

TEST(GraphIDPoolTest, SameBytesShareOneStorageAndKeepTheirText) {
  GraphIDPool pool;
  const std::string text = "7396516A-590B-494A-9291-46A304708C02";
  const GraphID first = pool.get(text);
  const GraphID again = pool.get(std::string(text));  // other memory, same bytes
  EXPECT_EQ(first.rawValue(), text);
  EXPECT_TRUE(first.sharesStorageWith(again));
  EXPECT_FALSE(first.sharesStorageWith(pool.get("7396516A-590B-494A-9291-46A304708C03")));
  EXPECT_EQ(pool.get(""), GraphID());
  // The two different non-empty texts count once each; the repeat and the empty text add nothing,
  // so four calls leave a size of 2.
  EXPECT_EQ(pool.size(), 2u);
}

// Canonically equivalent texts stay apart: each keeps its own bytes.
TEST(GraphIDPoolTest, CanonicallyEqualTextsKeepTheirOwnBytes) {
  GraphIDPool pool;
  const GraphID composed = pool.get("caf\xC3\xA9");
  const GraphID decomposed = pool.get("cafe\xCC\x81");
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.rawValue(), "caf\xC3\xA9");
  EXPECT_EQ(decomposed.rawValue(), "cafe\xCC\x81");
  EXPECT_FALSE(composed.sharesStorageWith(decomposed));
}

// Past many growths every text still finds its one identifier.
TEST(GraphIDPoolTest, EveryTextIsFoundAgainAfterTheTableGrows) {
  GraphIDPool pool;
  std::vector<GraphID> first;
  // Held so that the second pass can compare storage with the very identifiers handed out while
  // the pool was still growing.
  for (int i = 0; i < 5000; ++i) first.push_back(pool.get("node-" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) {
    const GraphID again = pool.get("node-" + std::to_string(i));
    ASSERT_EQ(again.rawValue(), "node-" + std::to_string(i));
    ASSERT_TRUE(again.sharesStorageWith(first[static_cast<std::size_t>(i)]));
  }
  EXPECT_EQ(pool.size(), 5000u);
}

}  // namespace
}  // namespace ovra
