#include "platform/sha256.h"

// The digest's own functions are deprecated since OpenSSL 3.0 in favour of
// EVP, but the first EVP fetch in a process sets up the whole default
// provider (its configuration and a name table of every algorithm): about
// 2 ms, a third of a short command, for the very same digest code. They are
// used while the library still offers them; EVP otherwise.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <new>
#include <utility>

namespace ovra {

namespace {

#ifndef OPENSSL_NO_DEPRECATED_3_0

using Context = SHA256_CTX;

Context* make() { return new Context; }
void release(Context* context) { delete context; }
void start(Context* context) { SHA256_Init(context); }
void feed(Context* context, const unsigned char* bytes, std::size_t size) {
  SHA256_Update(context, bytes, size);
}
void end(Context* context, SHA256::Digest& digest) { SHA256_Final(digest.data(), context); }
void duplicate(Context* into, const Context* from) { *into = *from; }

#else

using Context = EVP_MD_CTX;

// Fetched once: an explicit fetch spares libcrypto the implicit provider
// lookup that EVP_sha256() costs on every initialisation.
const EVP_MD* sha256Method() {
  static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method != nullptr ? method : EVP_sha256();
}

Context* make() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) throw std::bad_alloc();
  return context;
}
void release(Context* context) { EVP_MD_CTX_free(context); }
void start(Context* context) {
  if (EVP_DigestInit_ex(context, sha256Method(), nullptr) != 1) throw std::bad_alloc();
}
void feed(Context* context, const unsigned char* bytes, std::size_t size) {
  if (EVP_DigestUpdate(context, bytes, size) != 1) throw std::bad_alloc();
}
void end(Context* context, SHA256::Digest& digest) {
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1) throw std::bad_alloc();
}
void duplicate(Context* into, const Context* from) {
  if (EVP_MD_CTX_copy_ex(into, from) != 1) throw std::bad_alloc();
}

#endif

Context* ctx(void* p) { return static_cast<Context*>(p); }

// Large inputs are fed in small pieces while the memory a fixed distance
// ahead is requested: the hardware digest instructions stall on every cache
// miss, and data that is not yet cached (a large buffer in main memory)
// otherwise hashes about a third slower than cached data.
constexpr std::size_t kPiece = 1024;
constexpr std::size_t kAhead = 4096;

}  // namespace

SHA256::SHA256() {
  Context* context = make();
  context_ = context;
  try {
    start(context);
  } catch (...) {
    release(context);
    throw;
  }
}

SHA256::SHA256(SHA256&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

SHA256& SHA256::operator=(SHA256&& other) noexcept {
  if (this != &other) {
    release(ctx(context_));
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

SHA256::~SHA256() { release(ctx(context_)); }

void SHA256::update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size <= kAhead) {
    feed(ctx(context_), bytes, size);
    return;
  }
  for (std::size_t at = 0; at < kAhead; at += 64) __builtin_prefetch(bytes + at, 0, 3);
  for (std::size_t at = 0; at < size; at += kPiece) {
    std::size_t n = std::min(kPiece, size - at);
    std::size_t ahead = at + kAhead;
    for (std::size_t line = ahead; line < ahead + n && line < size; line += 64) {
      __builtin_prefetch(bytes + line, 0, 3);
    }
    feed(ctx(context_), bytes + at, n);
  }
}

SHA256::Digest SHA256::finish() {
  Digest digest{};
  end(ctx(context_), digest);
  start(ctx(context_));
  return digest;
}

SHA256 SHA256::copy() const {
  SHA256 twin;
  duplicate(ctx(twin.context_), ctx(context_));
  return twin;
}

SHA256::Digest SHA256::hash(const void* data, std::size_t size) {
  SHA256 hasher;
  hasher.update(data, size);
  return hasher.finish();
}

}  // namespace ovra
