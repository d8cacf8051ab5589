// BlobHash: the SHA-256 of a blob's bytes as exactly 64 lower-case
// hexadecimal digits, two per byte, most significant nibble first. Every value
// holds such a text: the text constructor checks it, the others build it.
//
// Equality, hashing and ordering are those of the text (its byte order). The
// JSON form is one string holding the digits. `shard` (the first two digits)
// names the folder that holds the blob.
#ifndef OVRA_BLOB_BLOB_HASH_H_
#define OVRA_BLOB_BLOB_HASH_H_

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/sha256.h"

namespace ovra {

class CodingReader;
class JSONValue;

class BlobHash {
 public:
  // Throws BlobError::invalidHash carrying `text` unless it is exactly 64
  // bytes of "0"-"9" and "a"-"f".
  explicit BlobHash(std::string_view text);
  // The hash of a finished digest. Never fails.
  static BlobHash fromDigest(const SHA256::Digest& digest);
  // The SHA-256 of `bytes`. Never fails.
  static BlobHash of(std::string_view bytes);
  // The SHA-256 of a file's bytes, streamed (see BlobDigest::file). Throws
  // BlobError (storage, cancelled).
  static BlobHash contentsOf(const std::string& path, Env& env = Env::posix());

  // True when `text` passes the check of the text constructor.
  static bool isValid(std::string_view text);

  const std::string& rawValue() const { return raw_; }
  const std::string& description() const { return raw_; }
  std::string_view shard() const { return std::string_view(raw_).substr(0, 2); }

  // A JSON string; reading checks the text (throws BlobError::invalidHash,
  // or BlobError::invalidHash with an empty text when the value is no string).
  JSONValue json() const;
  static BlobHash fromJSON(const JSONValue& value);
  // Single-string keyed coding: the coder's DecodingError when the value is
  // no string, BlobError::invalidHash when the text is no hash.
  static BlobHash decode(const CodingReader& reader);

  friend bool operator==(const BlobHash&, const BlobHash&) = default;
  friend std::strong_ordering operator<=>(const BlobHash& a, const BlobHash& b) {
    return a.raw_.compare(b.raw_) <=> 0;
  }

 private:
  struct Checked {};
  BlobHash(Checked, std::string raw) : raw_(std::move(raw)) {}
  std::string raw_;
};

}  // namespace ovra

template <>
struct std::hash<ovra::BlobHash> {
  std::size_t operator()(const ovra::BlobHash& h) const noexcept {
    return std::hash<std::string>()(h.rawValue());
  }
};

#endif  // OVRA_BLOB_BLOB_HASH_H_
