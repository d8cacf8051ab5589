// The parser's duplicate-key test for one object under construction
// (internal to the parser): KeyIndex for wide objects, PrintFilter for the
// fingerprint scan of ordinary ones. Both agree with canonical (NFC) key
// equality.
#ifndef OVRA_JSON_JSON_KEY_INDEX_H_
#define OVRA_JSON_JSON_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace ovra::json_parsing {

// The keys of one large object under construction, for the duplicate test:
// an open-addressing table of member positions under a hash that agrees with
// canonical equality, so each new key costs O(1) instead of a scan of every
// key before it. Objects with fewer than kScanLimit members never build one:
// a scan of their keys' fingerprints (Parser::fingerprint, json_parser.cpp) is
// cheaper than hashing every key and allocating a table, and ordinary
// documents are made of such objects (tens of members).
//
// A probe reads only a byte per slot (7 bits of the hash, high bit set; 0 is
// free): the bytes of a table for 100k keys stay in a core's cache. A slot's
// member position is read only when its byte matches, and the full 32-bit
// hashes, kept by member position, decide before any key is compared.
class KeyIndex {
 public:
  static constexpr std::size_t kScanLimit = 64;
  // Positions are held in 32 bits; keys of members beyond are scanned for.
  static constexpr std::size_t kMaxMembers = 0xFFFFFFFEu;

  bool active() const { return !tags_.empty(); }

  // Adds the key of the member at `position` unless a canonically equal key is
  // already held; false then. Positions are added in order from 0, and
  // `keyAt(k)` gives the key of the member at k.
  template <class KeyAt>
  bool insert(std::string_view key, bool ascii, KeyAt keyAt) {
    if ((hashes_.size() + 1) * 2 > tags_.size()) grow();
    const std::uint32_t hash = hashOf(key, ascii);
    const std::uint8_t tag = tagOf(hash);
    const std::size_t mask = tags_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint8_t t = tags_[i];
      if (t == 0) {
        tags_[i] = tag;
        positions_[i] = static_cast<std::uint32_t>(hashes_.size());
        hashes_.push_back(hash);
        return true;
      }
      if (t == tag) {
        const std::uint32_t other = positions_[i];
        if (hashes_[other] == hash && text::canonicallyEqual(keyAt(other), key)) return false;
      }
    }
  }

 private:
  static std::uint32_t hashOf(std::string_view key, bool ascii) {
    // ASCII text is its own canonical form: its bytes are hashed directly.
    const std::size_t h = ascii ? std::hash<std::string_view>()(key) : text::canonicalHash(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  static std::uint8_t tagOf(std::uint32_t hash) { return static_cast<std::uint8_t>(0x80 | (hash >> 25)); }

  // Doubles the table (keeping it at most half full) and places every held
  // key again from its hash.
  void grow() {
    const std::size_t size = tags_.empty() ? 64 : tags_.size() * 2;
    tags_.assign(size, 0);
    positions_.resize(size);
    const std::size_t mask = size - 1;
    for (std::uint32_t k = 0; k < hashes_.size(); ++k) {
      std::size_t i = hashes_[k] & mask;
      while (tags_[i] != 0) i = (i + 1) & mask;
      tags_[i] = tagOf(hashes_[k]);
      positions_[i] = k;
    }
  }

  std::vector<std::uint8_t> tags_;
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint32_t> hashes_;  // by member position
};

// The key fingerprints an object has met, one bit each of 256 (chosen by a
// multiplicative hash): most keys of an ordinary object find their bit
// clear and so are new without a scan of the keys before them (40 keys
// leave about one bit in seven set).
class PrintFilter {
 public:
  // Sets the fingerprint's bit; false when it was clear.
  bool insert(std::uint64_t print) {
    const unsigned bit = static_cast<unsigned>((print * 0x9E3779B97F4A7C15ull) >> 56);
    std::uint64_t& word = words_[bit >> 6];
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    const bool met = (word & mask) != 0;
    word |= mask;
    return met;
  }

 private:
  std::uint64_t words_[4] = {};
};

}  // namespace ovra::json_parsing

#endif  // OVRA_JSON_JSON_KEY_INDEX_H_
