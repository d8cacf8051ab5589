// The one guard every planner of the zones and the timeline writes moments
// through: the moment text of a date (UTC, whole seconds, "Z", as
// TaskDate::momentString writes it) only when that text reads back as a
// moment. A date that is not finite, or lies outside the years 1 ... 9999
// that the text's four-digit year can hold, has none: such a planner plans
// nothing, or throws its own typed error, rather than write a text that its
// reader refuses. Pure; never fails.
#ifndef OVRA_ZONES_MOMENT_TEXT_H_
#define OVRA_ZONES_MOMENT_TEXT_H_

#include <optional>
#include <string>

#include "platform/date.h"

namespace ovra {

std::optional<std::string> momentText(Date date);

}  // namespace ovra

#endif  // OVRA_ZONES_MOMENT_TEXT_H_
