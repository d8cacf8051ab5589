/*
 * Maps stages to their raw texts and back; the switch in rawValue is the single table, and reading
 * searches it through allCases, so both directions agree.
 */
#include "model/stage.h"

#include "json/json_value.h"

namespace ovra::stage {

std::optional<Stage> fromRawValue(std::string_view text) {
  for (Stage s : allCases) {
    if (rawValue(s) == text) return s;
  }
  return std::nullopt;
}

std::string_view rawValue(Stage stage) {
  switch (stage) {
    case Stage::queue:
      return "queue";
    case Stage::active:
      return "active";
    case Stage::waiting:
      return "waiting";
    case Stage::done:
      return "done";
  }
  // Reached only by a Stage value outside the four enumerators, such as one cast from an integer.
  return "queue";
}

JSONValue json(Stage stage) { return JSONValue(rawValue(stage)); }

std::optional<Stage> fromJSON(const JSONValue& value) {
  const std::string* text = value.string();
  if (text == nullptr) return std::nullopt;
  return fromRawValue(*text);
}

}  // namespace ovra::stage
