// UUID: a 128-bit universally unique identifier.
//
// Its canonical text is 36 characters: the 32 hexadecimal digits in upper
// case, in groups of 8, 4, 4, 4 and 12 joined by "-". Parsing accepts that form
// with digits of either case and nothing else (no braces, no missing hyphens).
// random() draws a version-4 (random) UUID from the kernel's random source.
#ifndef OVRA_PLATFORM_UUID_H_
#define OVRA_PLATFORM_UUID_H_

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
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

}  // namespace ovra

#endif  // OVRA_PLATFORM_UUID_H_
