/*
 * Makes blob hashes by two routes: outside text must pass isValid, while digests are written out
 * as digits directly. Hashing bytes or a file ends in a digest, reading JSON in the text check.
 */
#include "blob/blob_hash.h"

#include "blob/blob_digest.h"
#include "blob/blob_error.h"
#include "json/json_value.h"

namespace ovra {

bool BlobHash::isValid(std::string_view text) {
  // Capitals are refused as well, so one digest has one spelling and comparing texts compares
  // hashes.
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

BlobHash::BlobHash(std::string_view text) {
  if (!isValid(text)) throw BlobError::invalidHash(std::string(text));
  raw_ = std::string(text);
}

BlobHash BlobHash::fromDigest(const SHA256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string raw(64, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // Byte 0xa7 at index 0 gives "a" at position 0 and "7" at position 1.
    raw[2 * i] = kHex[digest[i] >> 4];
    raw[2 * i + 1] = kHex[digest[i] & 0x0f];
  }
  // The tag picks the private constructor, which skips isValid.
  return BlobHash(Checked{}, std::move(raw));
}

BlobHash BlobHash::of(std::string_view bytes) { return fromDigest(SHA256::hash(bytes)); }

BlobHash BlobHash::contentsOf(const std::string& path, Env& env) {
  return BlobDigest::file(path, env).hash;
}

JSONValue BlobHash::json() const { return JSONValue(raw_); }

BlobHash BlobHash::fromJSON(const JSONValue& value) {
  const std::string* text = value.string();
  if (text == nullptr) throw BlobError::invalidHash(std::string());
  return BlobHash(*text);
}

}  // namespace ovra
