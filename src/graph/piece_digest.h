// PieceDigest: SHA-256 digests of a journal's bytes taken as they are read,
// cut into pieces at every multiple of a length from the file's start (the
// first piece, when the bytes start elsewhere, runs to the next multiple). A
// long prefix so proven is checked again piece by piece on several threads
// (KeptState::matches), where a single digest would take one thread through
// the whole journal while the user waits.
//
// A copy goes on from where the original was, on its own.
#ifndef OVRA_GRAPH_PIECE_DIGEST_H_
#define OVRA_GRAPH_PIECE_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/kept_state.h"
#include "platform/sha256.h"

namespace ovra {

class PieceDigest {
 public:
  // The least length of a piece; shorter ones are a quick writer's appends.
  static constexpr std::uint64_t kPieceBytes = 1 << 20;

  // The length of the pieces for a journal of `size` bytes: kPieceBytes, or
  // a multiple of it that cuts the journal into at most kPiecesPerRead
  // pieces (a kept state's prefix holds at most KeptState::kMaxPieces).
  static constexpr std::uint64_t kPiecesPerRead = 64;
  static std::uint64_t pieceBytesFor(std::uint64_t size);

  // Digests bytes from the file's offset `start` on, in pieces of
  // `pieceBytes` (at least 1).
  explicit PieceDigest(std::uint64_t start = 0, std::uint64_t pieceBytes = kPieceBytes);
  PieceDigest(const PieceDigest& other);
  PieceDigest& operator=(const PieceDigest&) = delete;

  void update(const void* data, std::size_t size);

  // The pieces of the bytes given so far, in order: each one finished at a
  // multiple of the pieces' length, then one up to the last byte given (when any
  // byte follows the last multiple). The digest goes on as it was.
  std::vector<KeptState::Piece> pieces() const;

 private:
  std::vector<KeptState::Piece> done_;
  SHA256 current_;
  std::uint64_t at_;       // the offset after the last byte given
  std::uint64_t started_;  // where `current_` starts
  std::uint64_t pieceBytes_;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_PIECE_DIGEST_H_
