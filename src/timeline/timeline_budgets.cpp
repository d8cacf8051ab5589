// The working-time budgets of a build: the only place that reads the
// schedule book and the window budgets.
#include <optional>

#include "timeline/timeline_builder.h"
#include "zones/schedule_book.h"
#include "zones/zone_budgets.h"

namespace ovra {

void TimelineBuilder::readBudgets() {
  // Clearing first keeps a repeated build from using the budgets of the previous one.
  budgets.reset();
  ScheduleBook book(graph, std::nullopt);
  // A null `budgets` means that no zone has a budget: budgetZones() and budgetShares() then answer
  // empty, and build() leaves the zones of its entries alone.
  if (book.budgetZones().empty()) return;
  // The book is moved only now, after the check above has read it.
  budgets = std::make_shared<const ZoneBudgets>(graph, query.rhythm, query.calendar, std::move(book));
}

TimelineBuilder::ZoneSet TimelineBuilder::budgetZones(const GraphID& node) const {
  if (!budgets) return {};
  // The two classes name their own set types, so the zones are copied across here and back again
  // in budgetShares().
  const ZoneBudgets::ZoneSet zones = budgets->zonesFor(node);
  return ZoneSet(zones.begin(), zones.end());
}

std::vector<double> TimelineBuilder::budgetShares(Date from, std::int64_t days, const ZoneSet& zones) const {
  if (!budgets) return {};
  return budgets->cumulative(from, days, ZoneBudgets::ZoneSet(zones.begin(), zones.end()));
}

std::optional<std::int64_t> TimelineBuilder::stretch(std::int64_t workDays, const std::vector<double>& cumulative) {
  return ZoneBudgets::stretch(workDays, cumulative);
}

}  // namespace ovra
