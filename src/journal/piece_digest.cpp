/*
 * Feeds a journal's bytes into a keyed digest and closes a piece when the offset reaches a
 * multiple of the piece length. Both pieces() and branch() close the piece under way first, so
 * asking moves the start of the next one.
 */
#include "journal/piece_digest.h"

#include <algorithm>

namespace ovra {

std::uint64_t PieceDigest::pieceBytesFor(std::uint64_t size) {
  // A 64 MiB journal gives 64 / 64 + 1 = 2, hence 32 pieces of 2 MiB.
  const std::uint64_t pieces = size / kPieceBytes / kPiecesPerRead + 1;
  return pieces * kPieceBytes;
}

PieceDigest::PieceDigest(const KeyedHash::Key& key, std::uint64_t start, std::uint64_t pieceBytes)
    : key_(key),
      current_(key),
      at_(start),
      started_(start),
      pieceBytes_(std::max<std::uint64_t>(pieceBytes, 1)) {}

PieceDigest PieceDigest::branch() {
  cut();
  PieceDigest other(key_, at_, pieceBytes_);
  other.done_ = done_;
  return other;
}

void PieceDigest::cut() {
  if (at_ == started_) return;
  done_.push_back(KeptState::Piece{at_, current_.finish()});
  started_ = at_;
}

void PieceDigest::update(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // At offset 5 with length 4 this is 8; it lies past at_, so n is at least 1.
    const std::uint64_t boundary = (at_ / pieceBytes_ + 1) * pieceBytes_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, boundary - at_));
    current_.update(bytes, n);
    bytes += n;
    size -= n;
    at_ += n;
    if (at_ == boundary) cut();
  }
}

std::vector<KeptState::Piece> PieceDigest::pieces() {
  cut();
  return done_;
}

}  // namespace ovra
