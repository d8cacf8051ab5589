// The engine side of TimeZone, shared by the platform's own date code only.
#ifndef OVRA_PLATFORM_TIME_ZONE_IMPL_H_
#define OVRA_PLATFORM_TIME_ZONE_IMPL_H_

#include <unicode/timezone.h>

#include <memory>

#include "platform/time_zone.h"

namespace ovra {

struct TimeZone::Impl {
  std::unique_ptr<icu::TimeZone> zone;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_TIME_ZONE_IMPL_H_
