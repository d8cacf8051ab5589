// Tint: the named colour palette of nodes, and the check and conversion of
// colour texts. A colour value is either a palette name (exactly as listed,
// lower case) or an explicit "#RRGGBB" colour (six hexadecimal digits of
// either case). Location names the value keys of place nodes.
//
// Everything here is a pure function of its argument; nothing fails.
#ifndef OVRA_MODEL_TINT_H_
#define OVRA_MODEL_TINT_H_

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ovra {

// Red, green and blue components of an explicit colour, each from 0 to 1.
struct TintComponents {
  double red = 0;
  double green = 0;
  double blue = 0;
  friend bool operator==(const TintComponents&, const TintComponents&) = default;
};

class Tint {
 public:
  // The twelve palette colours, in palette order.
  enum Case { blue, indigo, purple, pink, red, orange, yellow, green, mint, teal, brown, gray };

  // The value key under which nodes store their colour.
  static constexpr std::string_view field = "color";
  // The name of the colour format of record schema properties and value checks.
  static constexpr std::string_view format = "color";

  // Every tint, in palette order.
  static const std::array<Tint, 12>& allCases();

  constexpr Tint(Case c) : case_(c) {}  // NOLINT: implicit, as an enum case
  constexpr Case value() const { return case_; }

  // The stored name of the tint ("blue", ...).
  std::string_view rawValue() const;

  // The tint whose name equals the text exactly (case-sensitive), else absent.
  static std::optional<Tint> fromRawValue(std::string_view text);

  // Components of an explicit "#RRGGBB" colour; absent for any other text.
  static std::optional<TintComponents> hex(std::string_view text);

  // True when the text is a palette name or an explicit colour.
  static bool isValid(std::string_view text);

  friend constexpr bool operator==(Tint a, Tint b) { return a.case_ == b.case_; }
  friend constexpr auto operator<=>(Tint a, Tint b) { return a.case_ <=> b.case_; }

 private:
  Case case_;
};

struct TintHash {
  std::size_t operator()(Tint t) const { return static_cast<std::size_t>(t.value()); }
};

// The value keys of place nodes.
struct Location {
  static constexpr std::string_view latitude = "latitude";
  static constexpr std::string_view longitude = "longitude";
  static constexpr std::string_view address = "address";
};

}  // namespace ovra

#endif  // OVRA_MODEL_TINT_H_
