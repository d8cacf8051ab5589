/*
 * Folds the fields of a calendar item into one seed in a fixed order, starting from the text of
 * its id.
 */
#include "zones/calendar_item.h"

#include "json/hashing.h"

namespace ovra {

std::size_t CalendarItem::hash() const {
  std::size_t seed = hashing::ofText(id);
  hashing::combine(seed, static_cast<std::size_t>(kind));
  hashing::combine(seed, node.hash());
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofDouble(start));
  hashing::combine(seed, hashing::ofOptionalDate(end));
  hashing::combine(seed, allDay ? 1 : 0);
  hashing::combine(seed, hashing::ofOptionalText(field));
  hashing::combine(seed, hashing::ofOptionalText(fieldTitle));
  hashing::combine(seed, space ? space->hash() + 1 : 0);
  // The added 1 keeps a stage of value 0 apart from an absent stage, which mixes in 0.
  hashing::combine(seed, stage ? static_cast<std::size_t>(*stage) + 1 : 0);
  hashing::combine(seed, hashing::ofOptionalText(color));
  return seed;
}

}  // namespace ovra
