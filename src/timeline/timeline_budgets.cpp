// The working-time budgets of a build: the only place that reads the
// schedule book and the window budgets.
#include <algorithm>

#include "timeline/timeline_builder.h"

namespace ovra {

void TimelineBuilder::readBudgets() { budgets.reset(); }

TimelineBuilder::ZoneSet TimelineBuilder::budgetZones(const GraphID&) const { return {}; }

std::vector<double> TimelineBuilder::budgetShares(Date, std::int64_t, const ZoneSet&) const { return {}; }

std::optional<std::int64_t> TimelineBuilder::stretch(std::int64_t workDays, const std::vector<double>& cumulative) {
  if (workDays <= 0) return 0;
  auto found = std::lower_bound(cumulative.begin(), cumulative.end(), static_cast<double>(workDays) - 1e-9);
  if (found == cumulative.end()) return std::nullopt;
  return found - cumulative.begin();
}

}  // namespace ovra
