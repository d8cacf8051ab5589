// Stage: the four stages a task flows through, in this order: queue, active,
// waiting, done. Stages compare by that order. The raw text of a stage is its
// case name ("queue", "active", "waiting", "done"), and that text is also its
// JSON form (a JSON string); no other text reads as a stage.
#ifndef OVRA_MODEL_STAGE_H_
#define OVRA_MODEL_STAGE_H_

#include <array>
#include <optional>
#include <string_view>

namespace ovra {

class JSONValue;

enum class Stage { queue, active, waiting, done };

namespace stage {

// The four stages in declaration order.
inline constexpr std::array<Stage, 4> allCases = {Stage::queue, Stage::active, Stage::waiting,
                                                  Stage::done};

// The stage whose raw text is exactly `text` (case-sensitive), else absent.
std::optional<Stage> fromRawValue(std::string_view text);

// "queue", "active", "waiting" or "done".
std::string_view rawValue(Stage stage);

// True for active and waiting only.
constexpr bool isInProgress(Stage stage) {
  return stage == Stage::active || stage == Stage::waiting;
}

// The JSON form: a JSON string holding the raw text.
JSONValue json(Stage stage);

// Reads the JSON form: absent unless the value is a string holding one of the
// four raw texts exactly.
std::optional<Stage> fromJSON(const JSONValue& value);

}  // namespace stage

// Stages compare by declaration order; the built-in enum comparison is that order.

}  // namespace ovra

#endif  // OVRA_MODEL_STAGE_H_
