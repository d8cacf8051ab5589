/*
 * Checks SHA-256 against fixed digests, against itself when the input arrives in pieces, and
 * against OpenSSL for larger inputs.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

#include "platform/digest_hex.h"

namespace ovra {
namespace {

using testing::hex;

TEST(SHA256Test, KnownVectors) {
  EXPECT_EQ(hex(SHA256::hash("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(SHA256::hash("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room for the 9 bytes of minimum padding in a 64-byte block, so a
  // second block is needed.
  EXPECT_EQ(hex(SHA256::hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(SHA256Test, PiecewiseUpdatesEqualOneShotAndFinishStartsOver) {
  std::string data(100000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  SHA256 hasher;
  // 777 is no multiple of 64, so blocks straddle updates; the last of the 129 updates has 544
  // bytes.
  for (std::size_t at = 0; at < data.size(); at += 777) {
    hasher.update(std::string_view(data).substr(at, 777));
  }
  EXPECT_EQ(hasher.finish(), SHA256::hash(data));
  // Nothing resets the hasher here: the digest matches only if finish() left it in its initial
  // state.
  hasher.update("abc");
  EXPECT_EQ(hasher.finish(), SHA256::hash("abc"));
}

TEST(SHA256Test, LargeUpdatesEqualOneShot) {
  // Sizes around the piece and read-ahead boundaries of large updates.
  for (std::size_t size : {std::size_t{4096}, std::size_t{4097}, std::size_t{5000},
                           std::size_t{65536 + 1023}, std::size_t{(1 << 20) + 17}}) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
    // The leading :: below picks OpenSSL's function over the class of the same name.
    SHA256::Digest reference{};
    ::SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), reference.data());
    SHA256 hasher;
    hasher.update(data);
    EXPECT_EQ(hasher.finish(), reference) << size;
    EXPECT_EQ(SHA256::hash(data), reference) << size;
  }
}

}  // namespace
}  // namespace ovra
