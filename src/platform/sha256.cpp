#include "platform/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <utility>

namespace ovra {

namespace {

// Fetched once: an explicit fetch spares libcrypto the implicit provider
// lookup that EVP_sha256() costs on every initialisation.
const EVP_MD* sha256Method() {
  static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method != nullptr ? method : EVP_sha256();
}

EVP_MD_CTX* ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

void start(EVP_MD_CTX* context) {
  if (EVP_DigestInit_ex(context, sha256Method(), nullptr) != 1) throw std::bad_alloc();
}

}  // namespace

SHA256::SHA256() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) throw std::bad_alloc();
  context_ = context;
  try {
    start(context);
  } catch (...) {
    EVP_MD_CTX_free(context);
    throw;
  }
}

SHA256::SHA256(SHA256&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

SHA256& SHA256::operator=(SHA256&& other) noexcept {
  if (this != &other) {
    EVP_MD_CTX_free(ctx(context_));
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

SHA256::~SHA256() { EVP_MD_CTX_free(ctx(context_)); }

namespace {

// Large inputs are fed in small pieces while the memory a fixed distance
// ahead is requested: the hardware digest instructions stall on every cache
// miss, and data that is not yet cached (a large buffer in main memory)
// otherwise hashes about a third slower than cached data.
constexpr std::size_t kPiece = 1024;
constexpr std::size_t kAhead = 4096;

}  // namespace

void SHA256::update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size <= kAhead) {
    if (EVP_DigestUpdate(ctx(context_), bytes, size) != 1) throw std::bad_alloc();
    return;
  }
  for (std::size_t at = 0; at < kAhead; at += 64) __builtin_prefetch(bytes + at, 0, 3);
  for (std::size_t at = 0; at < size; at += kPiece) {
    std::size_t n = std::min(kPiece, size - at);
    std::size_t ahead = at + kAhead;
    for (std::size_t line = ahead; line < ahead + n && line < size; line += 64) {
      __builtin_prefetch(bytes + line, 0, 3);
    }
    if (EVP_DigestUpdate(ctx(context_), bytes + at, n) != 1) throw std::bad_alloc();
  }
}

SHA256::Digest SHA256::finish() {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx(context_), digest.data(), &length) != 1) throw std::bad_alloc();
  start(ctx(context_));
  return digest;
}

SHA256 SHA256::copy() const {
  SHA256 twin;
  if (EVP_MD_CTX_copy_ex(ctx(twin.context_), ctx(context_)) != 1) throw std::bad_alloc();
  return twin;
}

SHA256::Digest SHA256::hash(const void* data, std::size_t size) {
  if (size > kAhead) {
    SHA256 hasher;
    hasher.update(data, size);
    return hasher.finish();
  }
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest.data(), &length, sha256Method(), nullptr) != 1) {
    throw std::bad_alloc();
  }
  return digest;
}

}  // namespace ovra
