// PieceDigest: keyed digests of a journal's bytes taken as they are read,
// cut into pieces at every multiple of a length from the file's start (the
// first piece, when the bytes start elsewhere, runs to the next multiple). A
// long prefix so proven is checked again piece by piece on several threads
// (KeptState::matches), where a single digest would take one thread through
// the whole journal while the user waits.
//
// A digest under way cannot be copied, so asking for the pieces, or for a
// branch, ends the piece under way where the bytes given end: the pieces
// still cover the same bytes, one more of them short. A branch goes on from
// there on its own, and so does the original.
#ifndef OVRA_JOURNAL_PIECE_DIGEST_H_
#define OVRA_JOURNAL_PIECE_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "journal/kept_state.h"
#include "platform/keyed_hash.h"

namespace ovra {

class PieceDigest {
 public:
  // The least length of a piece; shorter ones are a quick writer's appends
  // and the ends of digests asked for under way.
  static constexpr std::uint64_t kPieceBytes = 1 << 20;

  // The length of the pieces for a journal of `size` bytes: kPieceBytes, or
  // a multiple of it that cuts the journal into at most kPiecesPerRead
  // pieces (a kept state's prefix holds at most KeptState::kMaxPieces).
  static constexpr std::uint64_t kPiecesPerRead = 64;
  static std::uint64_t pieceBytesFor(std::uint64_t size);

  // Digests bytes under `key` from the file's offset `start` on, in pieces
  // of `pieceBytes` (at least 1).
  PieceDigest(const KeyedHash::Key& key, std::uint64_t start,
              std::uint64_t pieceBytes = kPieceBytes);
  PieceDigest(PieceDigest&&) = default;
  PieceDigest& operator=(PieceDigest&&) = default;

  // A digest that goes on from here on its own, having the pieces so far
  // (see above).
  PieceDigest branch();

  const KeyedHash::Key& key() const { return key_; }

  void update(const void* data, std::size_t size);

  // The pieces of the bytes given so far, in order: each one finished at a
  // multiple of the pieces' length or where pieces were asked for before,
  // then one up to the last byte given (when any byte follows the last
  // end). The digest goes on from there.
  std::vector<KeptState::Piece> pieces();

 private:
  // Ends the piece under way at the last byte given, if any byte is in it.
  void cut();

  KeyedHash::Key key_;
  std::vector<KeptState::Piece> done_;
  KeyedHash current_;
  std::uint64_t at_;       // the offset after the last byte given
  std::uint64_t started_;  // where `current_` starts
  std::uint64_t pieceBytes_;
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_PIECE_DIGEST_H_
