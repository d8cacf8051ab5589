/*
 * Turns a length in seconds into a short localized text, counting whole units of one kind and
 * dropping the remainder. A plain fallback such as "5m" is built before ICU is asked, so a failure
 * status from ICU yields that text rather than an error.
 */
#include "platform/duration_format.h"

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>

namespace ovra {

namespace {

double secondsPer(DurationUnit unit) {
  switch (unit) {
    case DurationUnit::minute: return 60;
    case DurationUnit::hour: return 3600;
    case DurationUnit::day: return 86400;
  }
  return 60;
}

}  // namespace

std::string formatDuration(double seconds, DurationUnit unit, const std::optional<std::string>& locale) {
  // NaN, infinite, zero and negative lengths count as 0; the rest round down, so 7199 seconds in
  // hours gives 1.
  const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds / secondsPer(unit)) : 0;
  // Far beyond any age a task can have; keeps the integer conversion defined.
  const auto count = static_cast<std::int64_t>(std::min(whole, 1e15));
  const char* letter = unit == DurationUnit::minute ? "m" : unit == DurationUnit::hour ? "h" : "d";
  const std::string fallback = std::to_string(count) + letter;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale ? icu::Locale(locale->c_str()) : icu::Locale::getDefault();
  icu::MeasureFormat format(where, UMEASFMT_WIDTH_NARROW, status);
  if (U_FAILURE(status)) return fallback;
  icu::MeasureUnit* measureUnit = nullptr;
  switch (unit) {
    case DurationUnit::minute: measureUnit = icu::MeasureUnit::createMinute(status); break;
    case DurationUnit::hour: measureUnit = icu::MeasureUnit::createHour(status); break;
    case DurationUnit::day: measureUnit = icu::MeasureUnit::createDay(status); break;
  }
  if (U_FAILURE(status) || measureUnit == nullptr) {
    // No measure owns the unit yet, so it must be freed here; deleting null does nothing.
    delete measureUnit;
    return fallback;
  }
  // The measure takes ownership of the unit.
  const icu::Measure measure(icu::Formattable(static_cast<int64_t>(count)), measureUnit, status);
  if (U_FAILURE(status)) return fallback;
  icu::UnicodeString text;
  icu::FieldPosition position;
  // An array of one measure: 5400 seconds in hours reads as 1 hour, with no minutes after it. The
  // position is required by the call but not read.
  format.formatMeasures(&measure, 1, text, position, status);
  if (U_FAILURE(status)) return fallback;
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace ovra
