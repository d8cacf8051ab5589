// PieceDigest: SHA-256 digests of a journal's bytes taken as they are read,
// cut into pieces at every multiple of kPieceBytes from the file's start (the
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
  static constexpr std::uint64_t kPieceBytes = 1 << 20;

  // Digests bytes from the file's offset `start` on.
  explicit PieceDigest(std::uint64_t start = 0);
  PieceDigest(const PieceDigest& other);
  PieceDigest& operator=(const PieceDigest&) = delete;

  void update(const void* data, std::size_t size);

  // The pieces of the bytes given so far, in order: each one finished at a
  // multiple of kPieceBytes, then one up to the last byte given (when any
  // byte follows the last multiple). The digest goes on as it was.
  std::vector<KeptState::Piece> pieces() const;

 private:
  std::vector<KeptState::Piece> done_;
  SHA256 current_;
  std::uint64_t at_;       // the offset after the last byte given
  std::uint64_t started_;  // where `current_` starts
};

}  // namespace ovra

#endif  // OVRA_GRAPH_PIECE_DIGEST_H_
