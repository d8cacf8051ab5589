// A journal's bytes digested in pieces as they are read, and checked again
// piece by piece (on several threads once there is enough to share): each
// digest is the keyed digest of exactly its bytes, and merging pieces gives
// the digest of the bytes they cover.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "journal/kept_state.h"
#include "journal/piece_digest.h"
#include "platform/env.h"
#include "platform/file_fault_env.h"
#include "platform/keyed_hash.h"

namespace ovra {
namespace {

using Piece = KeptState::Piece;
constexpr std::uint64_t kPiece = PieceDigest::kPieceBytes;

KeyedHash::Key keyOf(std::uint8_t first) {
  KeyedHash::Key key{};
  key[0] = first;
  return key;
}
const KeyedHash::Key kKey = keyOf(7);

// Bytes that differ from place to place, so that a piece cut in the wrong
// place has another digest.
std::string bytesOf(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Pieces ending at `ends`, digested here from the bytes themselves.
std::vector<Piece> piecesOf(const std::string& bytes, std::uint64_t from, const std::vector<std::uint64_t>& ends) {
  std::vector<Piece> out;
  for (std::uint64_t end : ends) {
    out.push_back(Piece{end, KeyedHash::hash(kKey, bytes.data() + from, end - from)});
    from = end;
  }
  return out;
}

TEST(PieceDigestTest, PiecesEndAtEveryMultipleFromTheFilesStart) {
  const std::string bytes = bytesOf(2 * kPiece + 1000);
  const std::uint64_t start = 100;
  PieceDigest digest(kKey, start);
  // Fed in uneven runs that straddle the multiples.
  for (std::uint64_t at = start; at < bytes.size();) {
    const std::uint64_t n = std::min<std::uint64_t>(777'777, bytes.size() - at);
    digest.update(bytes.data() + at, n);
    at += n;
  }
  EXPECT_EQ(digest.pieces(), piecesOf(bytes, start, {kPiece, 2 * kPiece, bytes.size()}));

  // Asked for under way, the pieces end where the bytes did; the digest goes
  // on from there, up to the next multiple.
  const std::string longer = bytes + std::string(kPiece + 20, 'x');
  digest.update(longer.data() + bytes.size(), 10);
  EXPECT_EQ(digest.pieces(), piecesOf(longer, start, {kPiece, 2 * kPiece, bytes.size(), bytes.size() + 10}));

  // A branch goes on by itself, and so does the original, both from where
  // the branch was made.
  PieceDigest copy = digest.branch();
  EXPECT_EQ(copy.key(), kKey);
  copy.update("y", 1);
  digest.update(longer.data() + bytes.size() + 10, kPiece);
  const std::string other = longer.substr(0, bytes.size() + 10) + "y";
  EXPECT_EQ(copy.pieces(), piecesOf(other, start, {kPiece, 2 * kPiece, bytes.size(), bytes.size() + 10, other.size()}));
  EXPECT_EQ(digest.pieces(), piecesOf(longer, start, {kPiece, 2 * kPiece, bytes.size(), bytes.size() + 10, 3 * kPiece,
                                                      bytes.size() + 10 + kPiece}));

  EXPECT_TRUE(PieceDigest(kKey, 7).pieces().empty());
  PieceDigest exact(kKey, 0);
  exact.update(bytes.data(), kPiece);
  EXPECT_EQ(exact.pieces(), piecesOf(bytes, 0, {kPiece}));
  // Under another key, other digests.
  PieceDigest another(keyOf(8), 0);
  another.update(bytes.data(), kPiece);
  EXPECT_NE(another.pieces(), piecesOf(bytes, 0, {kPiece}));
}

// However long the journal, it is cut into a bounded number of pieces, each
// a whole number of the least length.
TEST(PieceDigestTest, LongJournalsHaveLongerPieces) {
  constexpr std::uint64_t kMiB = 1 << 20;
  for (std::uint64_t size : {std::uint64_t{0}, 10 * kMiB, 64 * kMiB - 1, 64 * kMiB, std::uint64_t{1} << 30,
                             std::uint64_t{1} << 40, UINT64_MAX}) {
    SCOPED_TRACE(size);
    const std::uint64_t length = PieceDigest::pieceBytesFor(size);
    EXPECT_EQ(length % kPiece, 0u);
    EXPECT_LE(size / length + 1, PieceDigest::kPiecesPerRead + 1);
    if (size < 64 * kMiB) {
      EXPECT_EQ(length, kPiece);
    }
  }
  const std::string bytes = bytesOf(10);
  PieceDigest threes(kKey, 1, 3);
  threes.update(bytes.data() + 1, 9);
  EXPECT_EQ(threes.pieces(), piecesOf(bytes, 1, {3, 6, 9, 10}));
}

class PieceCheckTest : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  std::string path = temp.file("journal");
  // Long enough to be checked on several threads (a thread has 8 MiB or
  // more to check).
  std::string bytes = bytesOf(17 * kPiece + 5000);
  int fd = -1;

  void SetUp() override {
    testing::writeBytes(path, bytes);
    fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override { ::close(fd); }

  // Writes the byte at `at`, flipped or as it was.
  void writeAt(std::uint64_t at, bool flipped) {
    const int out = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(out, 0);
    const char byte = static_cast<char>(flipped ? bytes[at] ^ 1 : bytes[at]);
    ASSERT_EQ(::pwrite(out, &byte, 1, static_cast<off_t>(at)), 1);
    ::close(out);
  }
};

// Every piece is checked, a damaged byte in any of them is found, and a
// prefix whose pieces do not cover the file's start does not match.
TEST_F(PieceCheckTest, EveryPieceIsChecked) {
  const std::uint64_t size = bytes.size();
  const std::vector<Piece> pieces = piecesOf(bytes, 0, {kPiece, 2 * kPiece, 3 * kPiece, size - 10, size});
  EXPECT_TRUE(KeptState::matches(Env::posix(), fd, kKey, pieces));
  EXPECT_TRUE(KeptState::matches(Env::posix(), fd, kKey, {}));
  std::vector<Piece> shifted = pieces;
  shifted.front().digest = KeyedHash::hash(kKey, bytes.data() + 1, kPiece);
  EXPECT_FALSE(KeptState::matches(Env::posix(), fd, kKey, shifted));
  // Past the end of the file.
  EXPECT_FALSE(KeptState::matches(Env::posix(), fd, kKey, piecesOf(bytes + "more", 0, {size + 4})));

  for (std::uint64_t at : {std::uint64_t{5}, 2 * kPiece + 3, size - 1}) {
    SCOPED_TRACE(at);
    writeAt(at, true);
    EXPECT_FALSE(KeptState::matches(Env::posix(), fd, kKey, pieces));
    writeAt(at, false);
    EXPECT_TRUE(KeptState::matches(Env::posix(), fd, kKey, pieces));
  }
}

// Long pieces stay as they are; each run of short ones (a quick writer's
// appends) becomes one piece with the digest of its bytes; too many pieces
// become one; pieces that do not match are left as they were.
TEST_F(PieceCheckTest, MergingJoinsTheShortRunsOnly) {
  const std::uint64_t a = 3 * kPiece + 100;
  const std::uint64_t b = 3 * kPiece + 2000;
  // The pieces cover the file's start; the bytes after them play no part.
  const std::uint64_t size = b + 3000;
  ASSERT_GE(a - (20 + 2 * kPiece), kPiece);
  const std::vector<Piece> pieces = piecesOf(bytes, 0, {10, 20, 20 + kPiece, 20 + 2 * kPiece, a, b, size});

  std::vector<Piece> merged = pieces;
  ASSERT_TRUE(KeptState::matchesMerging(Env::posix(), fd, kKey, merged, KeptState::kMaxPieces));
  EXPECT_EQ(merged, piecesOf(bytes, 0, {20, 20 + kPiece, 20 + 2 * kPiece, a, size}));

  merged = pieces;
  ASSERT_TRUE(KeptState::matchesMerging(Env::posix(), fd, kKey, merged, 4));
  EXPECT_EQ(merged, piecesOf(bytes, 0, {size}));

  merged = pieces;
  writeAt(a + 1, true);
  EXPECT_FALSE(KeptState::matchesMerging(Env::posix(), fd, kKey, merged, KeptState::kMaxPieces));
  EXPECT_EQ(merged, pieces);
}

}  // namespace
}  // namespace ovra
