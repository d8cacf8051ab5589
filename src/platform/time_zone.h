// TimeZone: a geopolitical or fixed-offset time zone from the ICU time-zone
// database. A value: copies share one immutable zone and are cheap.
//
// No operation reads the environment behind the caller's back: the process's
// zone is only ever obtained by calling TimeZone::current() explicitly.
#ifndef OVRA_PLATFORM_TIME_ZONE_H_
#define OVRA_PLATFORM_TIME_ZONE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace ovra {

class TimeZone {
 public:
  // The zone with the given database identifier ("Europe/Berlin", "UTC",
  // "GMT+01:00"); absent for an identifier the database does not know.
  static std::optional<TimeZone> named(std::string_view identifier);
  // Coordinated universal time, "UTC".
  static TimeZone utc();
  // A zone that is always `seconds` ahead of UTC (behind when negative);
  // absent beyond ±18 hours.
  static std::optional<TimeZone> fixed(std::int32_t seconds);
  // The host's current zone (the TZ environment variable, else the system
  // setting, else UTC). Only this call consults the environment.
  static TimeZone current();

  // The database identifier.
  std::string identifier() const;
  // The offset from UTC, in seconds, in effect at `date`.
  std::int32_t secondsFromGMT(Date date) const;

  // Same identifier and the same rules.
  friend bool operator==(const TimeZone& a, const TimeZone& b);

  struct Impl;

 private:
  friend class Calendar;
  explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_TIME_ZONE_H_
