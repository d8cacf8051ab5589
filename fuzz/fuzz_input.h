// What the fuzz targets share in reading their input.
#ifndef OVRA_FUZZ_FUZZ_INPUT_H_
#define OVRA_FUZZ_FUZZ_INPUT_H_

#include <optional>
#include <string_view>

#include "json/json_value.h"

namespace ovra::fuzz {

// The JSON value of `input`, or absent when it does not parse: the targets
// whose readers take a value, not text, skip input that is not JSON at all
// (the parser has a target of its own).
inline std::optional<JSONValue> parsedJSON(std::string_view input) {
  try {
    return JSONValue::parse(input);
  } catch (const JSONParseError&) {
    return std::nullopt;
  }
}

}  // namespace ovra::fuzz

#endif  // OVRA_FUZZ_FUZZ_INPUT_H_
