// Abbreviated one-unit durations, the way a widget shows how long a task has
// been somewhere: "1m", "2h", "3d" in English.
//
// formatDuration(seconds, unit, locale) counts whole units of `unit` in
// `seconds` (rounded down; negative or non-finite seconds count as 0) and
// formats that number with ICU's measure formatter at narrow width for the
// given locale (an ICU locale name such as "en_US"), or the process's default
// locale when none is given. Never fails: should ICU be unable to format, the
// number and the unit's one-letter English abbreviation are joined.
#ifndef OVRA_PLATFORM_DURATION_FORMAT_H_
#define OVRA_PLATFORM_DURATION_FORMAT_H_

#include <optional>
#include <string>

namespace ovra {

enum class DurationUnit { minute, hour, day };

std::string formatDuration(double seconds, DurationUnit unit,
                           const std::optional<std::string>& locale = std::nullopt);

}  // namespace ovra

#endif  // OVRA_PLATFORM_DURATION_FORMAT_H_
