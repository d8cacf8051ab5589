// Locale-independent conversions between decimal text and doubles.
#ifndef OVRA_PLATFORM_NUMBER_TEXT_H_
#define OVRA_PLATFORM_NUMBER_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace ovra::numtext {

// Reads decimal text (strtod-style: optional sign, "+" included, digits with an
// optional point and exponent; ".5" and "5." are accepted) as a double. The
// whole text must be consumed. Absent when it does not convert or when its
// magnitude overflows the double range; an underflow reads as zero.
// Hexadecimal forms, "inf" and "nan" are not accepted.
std::optional<double> parseDecimal(std::string_view text);

// The shortest decimal text that reads back as the identical double.
std::string shortest(double value);

}  // namespace ovra::numtext

#endif  // OVRA_PLATFORM_NUMBER_TEXT_H_
