// UUID: a 128-bit universally unique identifier.
//
// Its canonical text is 36 characters: the 32 hexadecimal digits in upper
// case, in groups of 8, 4, 4, 4 and 12 joined by "-". Parsing accepts that form
// with digits of either case and nothing else (no braces, no missing hyphens).
// random() draws a version-4 (random) UUID from the kernel's random source,
// unless a UUIDSource is installed on the calling thread: then it asks that
// source, so a caller can pin every identifier an operation draws (a golden
// output, a reproducible sample workspace).
#ifndef OVRA_PLATFORM_UUID_H_
#define OVRA_PLATFORM_UUID_H_

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovra {

class UUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The nil UUID (all zero bits).
  UUID() = default;
  explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

  // A fresh version-4 UUID (variant bits 10) from the kernel's random source.
  static UUID random();

  // The UUID spelt by a 36-character hyphenated text, either case; else absent.
  static std::optional<UUID> parse(std::string_view text);

  // The canonical upper-case text.
  std::string uuidString() const;

  const Bytes& bytes() const { return bytes_; }
  std::size_t hash() const;

  friend bool operator==(const UUID&, const UUID&) = default;
  friend std::strong_ordering operator<=>(const UUID&, const UUID&) = default;

 private:
  Bytes bytes_{};
};

// Replaces UUID::random() on the calling thread for as long as it lives.
// Sources nest: the innermost one answers, and the outer one answers again
// once it is gone. Destroy them in the reverse order of making them, on the
// thread that made them. `next` must not throw.
class UUIDSource {
 public:
  explicit UUIDSource(std::function<UUID()> next);
  ~UUIDSource();
  UUIDSource(const UUIDSource&) = delete;
  UUIDSource& operator=(const UUIDSource&) = delete;

  // A source of the version-4 UUIDs whose last 12 digits count up from
  // `first` (the other bits zero): 00000000-0000-4000-8000-000000000001, ...
  static std::function<UUID()> counting(std::uint64_t first = 1);

 private:
  friend class UUID;
  std::function<UUID()> next_;
  UUIDSource* outer_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_UUID_H_
