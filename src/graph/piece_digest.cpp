/*
 * Hashes a byte stream in pieces cut at file offsets: update() carries the open piece across
 * calls, and pieces() reports it without closing it.
 */
#include "graph/piece_digest.h"

#include <algorithm>

namespace ovra {

std::uint64_t PieceDigest::pieceBytesFor(std::uint64_t size) {
  // A 100 MiB journal gives 100 / 64 + 1 = 2, so 50 pieces of 2 MiB.
  const std::uint64_t pieces = size / kPieceBytes / kPiecesPerRead + 1;
  return pieces * kPieceBytes;
}

PieceDigest::PieceDigest(std::uint64_t start, std::uint64_t pieceBytes)
    : at_(start), started_(start), pieceBytes_(std::max<std::uint64_t>(pieceBytes, 1)) {}

PieceDigest::PieceDigest(const PieceDigest& other)
    : done_(other.done_),
      current_(other.current_.copy()),
      at_(other.at_),
      started_(other.started_),
      pieceBytes_(other.pieceBytes_) {}

void PieceDigest::update(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // Standing on a multiple picks the next one, so n is never 0 and the loop ends.
    const std::uint64_t boundary = (at_ / pieceBytes_ + 1) * pieceBytes_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, boundary - at_));
    current_.update(bytes, n);
    bytes += n;
    size -= n;
    at_ += n;
    if (at_ == boundary) {
      done_.push_back(KeptState::Piece{at_, current_.finish()});
      started_ = at_;
    }
  }
}

std::vector<KeptState::Piece> PieceDigest::pieces() const {
  std::vector<KeptState::Piece> out = done_;
  // Finishing a copy lets later update() calls extend the open piece.
  if (at_ > started_) out.push_back(KeptState::Piece{at_, current_.copy().finish()});
  return out;
}

}  // namespace ovra
