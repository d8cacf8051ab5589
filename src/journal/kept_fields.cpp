/*
 * Encodes and decodes the binary fields of kept state, and tests whether a stored prefix still
 * begins a given journal. The put functions append fields in a fixed order and Fields takes them
 * off the front in that same order, so putPrefix() and readPrefix() must change together. A
 * decoded prefix has to pass wellFormed(); startsTheJournal() then compares it with the open file.
 * Checksum hashes bytes over four lanes and does not depend on how they were split between
 * updates.
 */
#include "journal/kept_fields.h"

#include <algorithm>

#include "platform/whole_file.h"

namespace ovra::kept {

void Checksum::update(std::string_view bytes) {
  length_ += bytes.size();
  // A partly filled block is completed first, so block boundaries depend only on the position in
  // the whole input. If it still is not full, the bytes are kept and nothing is hashed yet.
  if (pending_ > 0) {
    const std::size_t take = std::min(bytes.size(), sizeof block_ - pending_);
    std::memcpy(block_ + pending_, bytes.data(), take);
    pending_ += take;
    bytes.remove_prefix(take);
    if (pending_ < sizeof block_) return;
    blockAt(block_);
    pending_ = 0;
  }
  for (; bytes.size() >= sizeof block_; bytes.remove_prefix(sizeof block_)) blockAt(bytes.data());
  std::memcpy(block_, bytes.data(), bytes.size());
  pending_ = bytes.size();
}

// Works on copies of the lanes, so more bytes may be added afterwards. The tail is padded with
// zeros: 13 pending bytes make one full word and one of 5 bytes. Starting from length_ tells "a"
// from "a\0", which pad to the same word.
std::uint64_t Checksum::finish() const {
  std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
  for (std::size_t i = 0, at = 0; at < pending_; ++i, at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, block_ + at, std::min<std::size_t>(pending_ - at, 8));
    step(lanes[i], word);
  }
  std::uint64_t h = length_;
  for (std::uint64_t lane : lanes) {
    h ^= lane;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
  }
  return h;
}

std::uint64_t Checksum::of(std::string_view bytes) {
  Checksum sum;
  sum.update(bytes);
  return sum.finish();
}

void Checksum::step(std::uint64_t& lane, std::uint64_t word) {
  lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
  // Multiplying carries changes only towards higher bits; the rotation by 31 brings them back down
  // for the next step.
  lane = (lane << 31) | (lane >> 33);
}

void Checksum::blockAt(const char* p) {
  for (int i = 0; i < 4; ++i) {
    std::uint64_t word;
    // Copied because p may be unaligned. The word takes the machine's byte order, so the sum does
    // too.
    std::memcpy(&word, p + 8 * i, 8);
    step(lanes_[i], word);
  }
}

void putText(std::string& out, std::string_view text) {
  put(out, static_cast<std::uint64_t>(text.size()));
  out.append(text);
}

bool Fields::text(std::string_view& value) {
  std::uint64_t n = 0;
  // The length is checked against what remains before anything is cut: a length of 5 with 3 bytes
  // left fails. The result is a view into the source bytes, not a copy.
  if (!get(n) || n > bytes_.size()) return false;
  value = bytes_.substr(0, n);
  bytes_.remove_prefix(n);
  return true;
}

bool sameStatus(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedSeconds == b.changedSeconds &&
         a.changedNanoseconds == b.changedNanoseconds;
}

namespace {

// Device and inode are left out because putPrefix() has already written them; readPrefix() copies
// them back into the status.
void putStatus(std::string& out, const FileStatus& s) {
  put(out, s.size);
  put(out, s.modifiedSeconds);
  put(out, s.modifiedNanoseconds);
  put(out, s.changedSeconds);
  put(out, s.changedNanoseconds);
}

bool getStatus(Fields& in, FileStatus& s) {
  return in.get(s.size) && in.get(s.modifiedSeconds) && in.get(s.modifiedNanoseconds) &&
         in.get(s.changedSeconds) && in.get(s.changedNanoseconds);
}

}  // namespace

void putPrefix(std::string& out, const KeptState::Prefix& prefix) {
  put(out, prefix.device);
  put(out, prefix.inode);
  put(out, prefix.offset);
  put(out, prefix.lines);
  put(out, prefix.skipped);
  put(out, static_cast<std::uint8_t>(prefix.status ? 1 : 0));
  if (prefix.status) putStatus(out, *prefix.status);
  put(out, static_cast<std::uint32_t>(prefix.pieces.size()));
  for (const KeptState::Piece& piece : prefix.pieces) {
    put(out, piece.end);
    put(out, piece.digest);
  }
  put(out, prefix.key);
}

// Fills prefix as it goes, so after false its contents are partial. Pieces are appended, so the
// caller must pass a prefix that has none.
bool readPrefix(Fields& in, KeptState::Prefix& prefix, std::size_t maxPieces) {
  std::uint8_t hasStatus = 0;
  if (!in.get(prefix.device) || !in.get(prefix.inode) || !in.get(prefix.offset) ||
      !in.get(prefix.lines) || !in.get(prefix.skipped) || !in.get(hasStatus) || hasStatus > 1) {
    return false;
  }
  if (hasStatus == 1) {
    FileStatus status;
    if (!getStatus(in, status)) return false;
    status.device = prefix.device;
    status.inode = prefix.inode;
    prefix.status = status;
  }
  std::uint32_t pieces = 0;
  // Checked before the loop so that a damaged count cannot make the list grow beyond the limit.
  if (!in.get(pieces) || pieces > maxPieces) return false;
  for (std::uint32_t i = 0; i < pieces; ++i) {
    KeptState::Piece piece;
    if (!in.get(piece.end) || !in.get(piece.digest)) return false;
    prefix.pieces.push_back(piece);
  }
  return in.get(prefix.key) && wellFormed(prefix, maxPieces);
}

bool wellFormed(const KeptState::Prefix& prefix, std::size_t maxPieces) {
  if (prefix.pieces.size() > maxPieces) return false;
  std::uint64_t previous = 0;
  for (const KeptState::Piece& piece : prefix.pieces) {
    // Ends must rise strictly from 0, so no piece is empty: 100 and 250 suit an offset of 250,
    // while 100 and 100 fail. With no pieces the offset must be 0.
    if (piece.end <= previous) return false;
    previous = piece.end;
  }
  // The pieces cover exactly the prefix; each line takes at least its "\n"
  // and each event passed over a line of its own (so that counting on from
  // them never overflows).
  return previous == prefix.offset && prefix.lines >= 0 && prefix.skipped >= 0 &&
         static_cast<std::uint64_t>(prefix.lines) <= prefix.offset &&
         prefix.skipped <= prefix.lines;
}

// Runs the cheap tests first. A journal longer than the prefix is accepted, since lines may have
// been appended, but a shorter one or another file is not.
bool startsTheJournal(const KeptState::Prefix& prefix, const FileStatus& journal, Env& env,
                      int fd) {
  if (prefix.device != journal.device || prefix.inode != journal.inode ||
      journal.size < prefix.offset) {
    return false;
  }
  if (prefix.offset > 0) {
    // The prefix ends a line: what follows is read as whole lines.
    char last = 0;
    // Offset is one past the prefix, so for 250 the byte read is number 249.
    if (readExactly(env, fd, &last, 1, static_cast<std::int64_t>(prefix.offset - 1)) != 0 ||
        last != '\n') {
      return false;
    }
  }
  // An unchanged status spares rereading the prefix. Without a stored status, or after any
  // difference, the piece digests decide.
  if (prefix.status && sameStatus(*prefix.status, journal)) return true;
  // Written since: the journal must still start with the very bytes.
  return KeptState::matches(env, fd, prefix.key, prefix.pieces);
}

}  // namespace ovra::kept
