#include "zones/zone_error.h"

namespace ovra {

const char* ZoneError::what() const noexcept {
  switch (kind_) {
    case Kind::noTask:
      return "noTask";
    case Kind::noZone:
      return "noZone";
    case Kind::noRelation:
      return "noRelation";
    case Kind::badDuration:
      return "badDuration";
    case Kind::badTimes:
      return "badTimes";
  }
  return "zoneError";
}

}  // namespace ovra
