#include "graph/piece_digest.h"

#include <algorithm>

namespace ovra {

PieceDigest::PieceDigest(std::uint64_t start) : at_(start), started_(start) {}

PieceDigest::PieceDigest(const PieceDigest& other)
    : done_(other.done_), current_(other.current_.copy()), at_(other.at_), started_(other.started_) {}

void PieceDigest::update(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const std::uint64_t boundary = (at_ / kPieceBytes + 1) * kPieceBytes;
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
  if (at_ > started_) out.push_back(KeptState::Piece{at_, current_.copy().finish()});
  return out;
}

}  // namespace ovra
