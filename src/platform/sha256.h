// SHA256: the SHA-256 digest (FIPS 180-4) through OpenSSL's libcrypto.
//
// Start a hasher, update it with bytes any number of times, finish it once
// for the 32-byte digest; a finished hasher starts over. Move-only (copy()
// duplicates one on purpose). Only allocation failure inside libcrypto can
// fail, and it throws std::bad_alloc.
#ifndef OVRA_PLATFORM_SHA256_H_
#define OVRA_PLATFORM_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovra {

class SHA256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  SHA256();
  SHA256(SHA256&& other) noexcept;
  SHA256& operator=(SHA256&& other) noexcept;
  SHA256(const SHA256&) = delete;
  SHA256& operator=(const SHA256&) = delete;
  ~SHA256();

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of everything given since the start; the hasher starts over.
  Digest finish();
  // A hasher that has been given what this one has: finishing it leaves this
  // one as it is.
  SHA256 copy() const;

  // The digest of one buffer.
  static Digest hash(const void* data, std::size_t size);
  static Digest hash(std::string_view bytes) { return hash(bytes.data(), bytes.size()); }

 private:
  void* context_ = nullptr;  // EVP_MD_CTX
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_SHA256_H_
