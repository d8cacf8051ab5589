// Decimal text <-> double on std::from_chars / std::to_chars, which neither
// look at the locale nor allocate.
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace ovra::numtext {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a text already accepted by the decimal grammar: whether its value is at
// least 1 in magnitude (so an out-of-range result is an overflow, not an
// underflow). Zero significands never reach here: they are always in range.
bool magnitudeAtLeastOne(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  // Position of the first non-zero digit relative to the point: 1 for the
  // units digit, 0 for tenths, and so on.
  std::int64_t position = 0;
  bool found = false;
  std::int64_t intDigits = 0;
  std::size_t j = i;
  for (; j < t.size() && isDigit(t[j]); ++j) {
    if (!found && t[j] != '0') {
      found = true;
      position = 0;
    }
    if (found) ++intDigits;
  }
  if (found) position = intDigits;
  if (j < t.size() && t[j] == '.') {
    ++j;
    std::int64_t fraction = 0;
    for (; j < t.size() && isDigit(t[j]); ++j) {
      ++fraction;
      if (!found && t[j] != '0') {
        found = true;
        position = 1 - fraction;
      }
    }
  }
  std::int64_t exponent = 0;
  if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
    ++j;
    bool negative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) negative = t[j++] == '-';
    for (; j < t.size() && isDigit(t[j]); ++j) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[j] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent >= 1;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only the decimal alphabet: this keeps out "inf", "nan" and hex forms,
  // which from_chars would otherwise read.
  for (const char c : text) {
    if (!(isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  }
  std::string_view body = text;
  if (body.front() == '+') {
    body.remove_prefix(1);
    // from_chars takes only "-"; a "+" followed by another sign is no number.
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
  }
  double value = 0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(body)) return std::nullopt;
    return body.front() == '-' ? -0.0 : 0.0;
  }
  if (ec != std::errc()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string shortest(double value) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return std::string();
  return std::string(buf, ptr);
}

}  // namespace ovra::numtext
