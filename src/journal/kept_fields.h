// What the files kept beside a journal (kept_state.h) share in their binary
// layout: the checksum against damage, fixed-width fields in the machine's
// own byte order (the files never leave the machine), the journal's status,
// and the prefix proof that says which of the journal's bytes a file reflects.
// Internal to the graph folder: only kept_state.cpp and kept_beside.cpp use it.
#ifndef OVRA_JOURNAL_KEPT_FIELDS_H_
#define OVRA_JOURNAL_KEPT_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "journal/kept_state.h"
#include "platform/env.h"

namespace ovra::kept {

// The checksum of a part of a kept file: four independent lanes over 8-byte
// words, each step a bijection of the lane, so that any one damaged word (and
// so any one damaged byte) always changes the result; other damage goes
// unnoticed with a chance of about 2^-64. It guards against damage, not
// against forgery: only this user can write the folder, and what the file
// claims about the journal is checked against the journal itself. Several
// times faster than a cryptographic digest, which a fresh process would pay
// on every start. Fed in pieces of any size, it gives what one call would.
class Checksum {
 public:
  void update(std::string_view bytes);
  std::uint64_t finish() const;
  static std::uint64_t of(std::string_view bytes);

 private:
  static void step(std::uint64_t& lane, std::uint64_t word);
  void blockAt(const char* p);

  std::uint64_t lanes_[4] = {1, 2, 3, 4};
  char block_[32] = {};
  std::size_t pending_ = 0;
  std::uint64_t length_ = 0;
};

template <typename T>
void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// A length, then the bytes: what Fields::text() reads back.
void putText(std::string& out, std::string_view text);

// Reads fixed-width fields from the checked part of a kept file.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool get(T& value) {
    if (bytes_.size() < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data(), sizeof(T));
    bytes_.remove_prefix(sizeof(T));
    return true;
  }
  bool text(std::string_view& value);
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// The same file, not written since: identity, size and both times.
bool sameStatus(const FileStatus& a, const FileStatus& b);

// The prefix as a kept file's head holds it, and back: pieces beyond
// `maxPieces`, pieces that do not cover the prefix exactly, or counts its
// bytes cannot hold read as false. A status read back holds the fields
// sameStatus() compares and nothing else.
void putPrefix(std::string& out, const KeptState::Prefix& prefix);
bool readPrefix(Fields& in, KeptState::Prefix& prefix, std::size_t maxPieces);
// Whether readPrefix() would take the prefix back: at most `maxPieces`
// pieces, ending in order exactly at its offset; no more lines than bytes,
// no more events passed over than lines.
bool wellFormed(const KeptState::Prefix& prefix, std::size_t maxPieces);

// Whether the journal open at `fd`, with status `journal`, still starts with
// the bytes the prefix reflects: the same identity, at least its bytes, the
// last of them a "\n", and either the very status recorded or matching
// digests.
bool startsTheJournal(const KeptState::Prefix& prefix, const FileStatus& journal, Env& env,
                      int fd);

}  // namespace ovra::kept

#endif  // OVRA_JOURNAL_KEPT_FIELDS_H_
