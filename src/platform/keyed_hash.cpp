#include "platform/keyed_hash.h"

// The block cipher's and the mode's own functions, not EVP: the first EVP
// fetch in a process sets up the whole default provider (its configuration
// and a name table of every algorithm), about 2.7 ms, more than a short
// command takes in all. The mode picks the processor's carry-less multiply
// for GHASH by itself; the cipher runs twice per digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/modes.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "platform/kernel_random.h"

namespace ovra {

namespace {

constexpr std::array<unsigned char, 12> kNonce{};

void encryptBlock(const unsigned char in[16], unsigned char out[16], const void* key) {
  AES_encrypt(in, out, static_cast<const AES_KEY*>(key));
}

}  // namespace

// The mode's context points at the cipher's key schedule: both live here,
// and a move hands over the pointer to the pair.
struct KeyedHash::State {
  AES_KEY schedule;
  GCM128_CONTEXT* mode = nullptr;

  explicit State(const Key& key) {
    if (AES_set_encrypt_key(key.data(), 128, &schedule) != 0) throw std::bad_alloc();
    mode = CRYPTO_gcm128_new(&schedule, encryptBlock);
    if (mode == nullptr) throw std::bad_alloc();
    start();
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { CRYPTO_gcm128_release(mode); }

  void start() { CRYPTO_gcm128_setiv(mode, kNonce.data(), kNonce.size()); }
};

std::optional<KeyedHash::Key> KeyedHash::randomKey() {
  Key key;
  if (!fillFromKernel(key.data(), key.size())) return std::nullopt;
  return key;
}

KeyedHash::KeyedHash(const Key& key) : state_(new State(key)) {}

KeyedHash::KeyedHash(KeyedHash&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

KeyedHash& KeyedHash::operator=(KeyedHash&& other) noexcept {
  if (this != &other) {
    delete state_;
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

KeyedHash::~KeyedHash() { delete state_; }

void KeyedHash::update(const void* data, std::size_t size) {
  if (size == 0) return;
  // Additional data only (no message): GCM takes up to 2^61 bytes of it.
  if (CRYPTO_gcm128_aad(state_->mode, static_cast<const unsigned char*>(data), size) != 0) {
    throw std::length_error("KeyedHash: more than 2^61 bytes");
  }
}

KeyedHash::Digest KeyedHash::finish() {
  Digest digest{};
  CRYPTO_gcm128_tag(state_->mode, digest.data(), digest.size());
  state_->start();
  return digest;
}

KeyedHash::Digest KeyedHash::hash(const Key& key, const void* data, std::size_t size) {
  KeyedHash hasher(key);
  hasher.update(data, size);
  return hasher.finish();
}

}  // namespace ovra
