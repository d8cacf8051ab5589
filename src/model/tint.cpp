/*
 * Translates colour texts: palette names through a table indexed by the enum value, explicit
 * colours digit by digit. isValid calls both readers, so what it accepts is exactly what they can
 * convert.
 */
#include "model/tint.h"

namespace ovra {

namespace {

// Position i names the Case with value i. Both rawValue and fromRawValue rely on this, so the
// order must follow the enum.
constexpr std::array<std::string_view, 12> kNames = {
    "blue", "indigo", "purple", "pink", "red", "orange",
    "yellow", "green", "mint", "teal", "brown", "gray"};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Lies outside the digit values 0 to 15, so the caller can detect a bad character by its sign.
  return -1;
}

}  // namespace

const std::array<Tint, 12>& Tint::allCases() {
  static const std::array<Tint, 12> all = {blue, indigo, purple, pink, red, orange,
                                           yellow, green, mint, teal, brown, gray};
  return all;
}

std::string_view Tint::rawValue() const { return kNames[static_cast<std::size_t>(case_)]; }

std::optional<Tint> Tint::fromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return Tint(static_cast<Case>(i));
  }
  return std::nullopt;
}

std::optional<TintComponents> Tint::hex(std::string_view text) {
  // Every accepted character is ASCII, so counting bytes counts characters:
  // a text with a non-ASCII byte fails the digit test anyway.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int bytes[3];
  for (int i = 0; i < 3; ++i) {
    int high = hexDigit(text[1 + 2 * i]);
    int low = hexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // Each pair gives 0 to 255: in "#FF8000" the second pair is 8 * 16 + 0 = 128, returned as
    // about 0.502.
    bytes[i] = high * 16 + low;
  }
  return TintComponents{bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0};
}

bool Tint::isValid(std::string_view text) {
  return fromRawValue(text).has_value() || hex(text).has_value();
}

}  // namespace ovra
