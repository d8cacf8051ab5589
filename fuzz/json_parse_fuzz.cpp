// Parser fuzz target: any input either parses or fails with JSONParseError at
// an offset inside the input (or at its end). A parsed value written compact
// and pretty must parse back to an equal value, and written again it must
// give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "json_parse_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

// NaN never comes out of the parser, so equality is reflexive here.
void checkRoundTrip(const ovra::JSONValue& value, bool pretty, std::string_view input) {
  const std::string text = value.serialized(pretty);
  ovra::JSONValue again;
  try {
    again = ovra::JSONValue::parse(text);
  } catch (const ovra::JSONParseError&) {
    die(pretty ? "pretty text does not parse" : "compact text does not parse", input);
  }
  if (!(again == value)) die("round trip changed the value", input);
  if (again.hash() != value.hash()) die("equal values hash apart", input);
  if (again.serialized(pretty) != text) die("second writing differs", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ovra::JSONValue value;
  try {
    value = ovra::JSONValue::parse(std::span<const std::uint8_t>(data, size));
  } catch (const ovra::JSONParseError& error) {
    if (error.offset() > size) die("failure offset beyond the input", input);
    return 0;
  }
  if (!value.isFinite()) die("parser returned a non-finite number", input);
  checkRoundTrip(value, false, input);
  checkRoundTrip(value, true, input);
  return 0;
}
