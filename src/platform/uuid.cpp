#include "platform/uuid.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/kernel_random.h"

namespace ovra {
namespace {

// Each byte's value as a hex digit, or 0xFF for a byte that is none: one
// load per digit instead of three range tests.
struct HexDigits {
  std::uint8_t value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c) value[c] = 0xFF;
    for (int c = 0; c < 10; ++c) value['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
      value['a' + c] = static_cast<std::uint8_t>(10 + c);
      value['A' + c] = static_cast<std::uint8_t>(10 + c);
    }
  }
};
constexpr HexDigits kHexDigits;

// Where each byte's two digits start in the 36-character form.
constexpr std::uint8_t kDigitAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

namespace {
// The innermost source installed on this thread, or null.
UUIDSource*& installedSource() {
  thread_local UUIDSource* source = nullptr;
  return source;
}
}  // namespace

UUIDSource::UUIDSource(std::function<UUID()> next)
    : next_(std::move(next)), outer_(installedSource()) {
  installedSource() = this;
}

UUIDSource::~UUIDSource() { installedSource() = outer_; }

std::function<UUID()> UUIDSource::counting(std::uint64_t first) {
  return [n = first]() mutable {
    UUID::Bytes bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    std::uint64_t value = n++;
    for (int i = 15; i >= 10; --i) {
      bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
      value >>= 8;
    }
    return UUID(bytes);
  };
}

UUID UUID::random() {
  if (UUIDSource* source = installedSource()) return source->next_();
  Bytes bytes{};
  // Without any kernel randomness there is no way to make a unique identifier;
  // going on with predictable bits could silently merge two elements.
  if (!fillFromKernel(bytes.data(), bytes.size())) std::abort();
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10
  return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  Bytes bytes{};
  // Any non-digit sets the high bits of `bad`: one test at the end.
  unsigned bad = 0;
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    unsigned hi = kHexDigits.value[static_cast<unsigned char>(text[kDigitAt[b]])];
    unsigned lo = kHexDigits.value[static_cast<unsigned char>(text[kDigitAt[b] + 1])];
    bad |= hi | lo;
    bytes[b] = static_cast<std::uint8_t>((hi << 4) | (lo & 0x0F));
  }
  if (bad & 0xF0) return std::nullopt;
  return UUID(bytes);
}

std::string UUID::uuidString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes_[i] >> 4]);
    out.push_back(kDigits[bytes_[i] & 0x0F]);
  }
  return out;
}

std::size_t UUID::hash() const {
  std::size_t h = 1469598103934665603ull;
  for (std::uint8_t byte : bytes_) {
    h ^= byte;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace ovra
