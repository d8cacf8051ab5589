/*
 * No year limits are tested here: a finite date is written and parsed back, and the parser
 * decides.
 */
#include "zones/moment_text.h"

#include <cmath>

#include "model/task_date.h"

namespace ovra {

std::optional<std::string> momentText(Date date) {
  if (!std::isfinite(date)) return std::nullopt;
  std::string text = TaskDate::momentString(date);
  if (!TaskDate::moment(text)) return std::nullopt;
  return text;
}

}  // namespace ovra
