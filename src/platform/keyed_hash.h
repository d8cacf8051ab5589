// KeyedHash: a 128-bit digest under a secret 128-bit key, for telling whether
// bytes are still the ones seen before, fast: GMAC (GHASH under AES-128, the
// nonce fixed at zero) through libcrypto, about five times SHA-256's speed
// where the processor multiplies carry-less.
//
// Whoever does not know the key cannot make other bytes of the same length
// give the same digest but by chance (one in 2^128 per 16-byte block of
// them). That holds only while the key and the digests stay secret: two
// digests under one key tell its hashing part to whoever reads them. Keep
// both where only their owner reads, and draw a fresh key (randomKey) for
// each set of digests rather than one for everything.
//
// Start a hasher with a key, update it with bytes any number of times, finish
// it once for the digest; a finished hasher starts over under the same key.
// Move-only; there is no copy of a hasher under way. Allocation failure
// throws std::bad_alloc, and more than 2^61 bytes for one digest
// std::length_error; nothing else fails.
#ifndef OVRA_PLATFORM_KEYED_HASH_H_
#define OVRA_PLATFORM_KEYED_HASH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ovra {

class KeyedHash {
 public:
  using Key = std::array<std::uint8_t, 16>;
  using Digest = std::array<std::uint8_t, 16>;

  // A key from the kernel's random source; absent when it gives none.
  static std::optional<Key> randomKey();

  explicit KeyedHash(const Key& key);
  KeyedHash(KeyedHash&& other) noexcept;
  KeyedHash& operator=(KeyedHash&& other) noexcept;
  KeyedHash(const KeyedHash&) = delete;
  KeyedHash& operator=(const KeyedHash&) = delete;
  ~KeyedHash();

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of everything given since the start; the hasher starts over.
  Digest finish();

  // The digest of one buffer.
  static Digest hash(const Key& key, const void* data, std::size_t size);
  static Digest hash(const Key& key, std::string_view bytes) {
    return hash(key, bytes.data(), bytes.size());
  }

 private:
  struct State;
  State* state_ = nullptr;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_KEYED_HASH_H_
