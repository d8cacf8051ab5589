// Test support: a digest in lower-case hexadecimal, as published test vectors
// print them. Header-only so that every test binary can include it.
#ifndef OVRA_TESTS_PLATFORM_DIGEST_HEX_H_
#define OVRA_TESTS_PLATFORM_DIGEST_HEX_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ovra::testing {

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace ovra::testing

#endif  // OVRA_TESTS_PLATFORM_DIGEST_HEX_H_
