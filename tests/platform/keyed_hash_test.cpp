// Digests under a key: the GMAC of the bytes (AES-128, zero nonce), whatever
// the runs they are fed in, and another key gives another digest.
#include "platform/keyed_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/digest_hex.h"

namespace ovra {
namespace {

using testing::hex;

KeyedHash::Key countingKey() {
  KeyedHash::Key key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}

std::string journalLines() {
  std::string out;
  for (int i = 0; i < 100; ++i) out += "ovra journal line\n";
  return out;
}

// The first: GCM's published test case 1 (zero key, zero nonce, nothing).
// The second: the tag of AES-128-GCM over no plaintext with the lines as
// additional data, computed by another implementation.
TEST(KeyedHashTest, KnownVectors) {
  EXPECT_EQ(hex(KeyedHash::hash(KeyedHash::Key{}, "")), "58e2fccefa7e3061367f1d57a4e7455a");
  EXPECT_EQ(hex(KeyedHash::hash(countingKey(), journalLines())),
            "05d9e135c8f1c00fc8f8e089615434f2");
}

TEST(KeyedHashTest, RunsOfAnyLengthGiveOneDigestAndFinishStartsOver) {
  const std::string lines = journalLines();
  for (std::size_t run : {1u, 7u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(run);
    KeyedHash hasher(countingKey());
    for (std::size_t at = 0; at < lines.size(); at += run) {
      hasher.update(std::string_view(lines).substr(at, run));
    }
    EXPECT_EQ(hex(hasher.finish()), "05d9e135c8f1c00fc8f8e089615434f2");
    hasher.update("");
    EXPECT_EQ(hex(hasher.finish()), hex(KeyedHash::hash(countingKey(), "")));
  }
  KeyedHash moved(countingKey());
  moved.update(lines.substr(0, 10));
  KeyedHash taker(std::move(moved));
  taker.update(lines.substr(10));
  EXPECT_EQ(hex(taker.finish()), "05d9e135c8f1c00fc8f8e089615434f2");
}

TEST(KeyedHashTest, AnotherKeyOrOneByteMoreGivesAnotherDigest) {
  const std::optional<KeyedHash::Key> a = KeyedHash::randomKey();
  const std::optional<KeyedHash::Key> b = KeyedHash::randomKey();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const std::string lines = journalLines();
  EXPECT_NE(KeyedHash::hash(*a, lines), KeyedHash::hash(*b, lines));
  EXPECT_NE(KeyedHash::hash(*a, lines), KeyedHash::hash(*a, lines + '\0'));
  EXPECT_EQ(KeyedHash::hash(*a, lines), KeyedHash::hash(*a, lines));
}

}  // namespace
}  // namespace ovra
