// BlobRef: a reference to one stored blob, as graph values carry it:
// {"hash", "type", "size"}. `type` is the media type exactly as given
// (untrimmed); `size` the number of bytes. Invariants, checked on
// construction: the type is not blank once spaces and tabs (the Unicode space
// separators and the horizontal tab) are trimmed, and 0 <= size <= 2^53.
// Equality and hashing cover all three fields.
//
// The JSON reader checks in a fixed order and the first failure wins (see
// fromJSON); its problem texts are part of the system's vocabulary.
#ifndef OVRA_BLOB_BLOB_REF_H_
#define OVRA_BLOB_BLOB_REF_H_

#include <cstdint>
#include <optional>
#include <string>

#include "blob/blob_hash.h"
#include "json/json_coder.h"
#include "json/json_value.h"

namespace ovra {

class BlobRef {
 public:
  static constexpr std::int64_t kMaxSize = std::int64_t{1} << 53;

  // Throws BlobError::invalidReference: "type: пустой" for a blank type, or
  // "size: <size> — вне 0…2^53" for a size outside 0 ... 2^53.
  BlobRef(BlobHash hash, std::string type, std::int64_t size);

  // Reads a JSON value. Throws BlobError, first failure wins:
  // invalidReference "не объект" (no object), "hash: нет строки",
  // "type: нет строки", "size: не целое от нуля" (missing, not a finite whole
  // number in 0 ... 2^53; -0 counts as 0), then invalidHash with the hash
  // text, then "type: пустой". Other members are ignored.
  static BlobRef fromJSON(const JSONValue& value);
  // The same reading without an error: the reference, or absent exactly when
  // fromJSON would throw. For walks that probe many values.
  static std::optional<BlobRef> readJSON(const JSONValue& value);

  // {"hash": digits, "type": type, "size": size} in this order.
  JSONValue json() const;

  // Keyed coding, for records written through the standard coder: "hash"
  // (one string), "type" (string) and "size" (64-bit integer). Decoding
  // throws the coder's DecodingError for a missing or mistyped key, and the
  // checks' BlobError (invalidHash, invalidReference) through it.
  JSONValue encoded() const { return json(); }
  static BlobRef decode(const CodingReader& reader);

  const BlobHash& hash() const { return hash_; }
  const std::string& type() const { return type_; }
  std::int64_t size() const { return size_; }

  friend bool operator==(const BlobRef&, const BlobRef&) = default;

 private:
  struct Checked {};
  BlobRef(Checked, BlobHash hash, std::string type, std::int64_t size)
      : hash_(std::move(hash)), type_(std::move(type)), size_(size) {}
  // The first failing check of the JSON reader, or kNone (see fromJSON).
  enum class Problem { kNone, kNotObject, kNoHash, kNoType, kBadSize, kBadHash, kBlankType };
  static Problem inspect(const JSONValue& value);
  static BlobRef fromInspected(const JSONValue& value);

  BlobHash hash_;
  std::string type_;
  std::int64_t size_;
};

}  // namespace ovra

template <>
struct std::hash<ovra::BlobRef> {
  std::size_t operator()(const ovra::BlobRef& r) const noexcept {
    std::size_t h = std::hash<ovra::BlobHash>()(r.hash());
    h ^= std::hash<std::string>()(r.type()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::int64_t>()(r.size()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

#endif  // OVRA_BLOB_BLOB_REF_H_
