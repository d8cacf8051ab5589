/*
 * Builds time zones on ICU and answers for their identifier, offset and equality. The factories
 * hand a heap-allocated ICU zone to wrap(), which takes ownership and puts it in an immutable Impl
 * that copies share. ICU reports an unknown zone as a placeholder object, not null, so named()
 * turns that into an absent value while current() falls back to utc().
 */
#include "platform/time_zone.h"

#include "platform/time_zone_impl.h"

#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>

namespace ovra {


namespace {

std::shared_ptr<const TimeZone::Impl> wrap(icu::TimeZone* zone) {
  auto impl = std::make_shared<TimeZone::Impl>();
  impl->zone.reset(zone);
  return impl;
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
  if (identifier.empty() || identifier.find('\0') != std::string_view::npos) return std::nullopt;
  icu::UnicodeString id = icu::UnicodeString::fromUTF8(
      icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  if (!zone) return std::nullopt;
  icu::UnicodeString got;
  zone->getID(got);
  if (got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
  return TimeZone(wrap(zone.release()));
}

TimeZone TimeZone::utc() {
  // A built-in zone; the database always has it.
  static const TimeZone kUTC(wrap(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC"))));
  return kUTC;
}

std::optional<TimeZone> TimeZone::fixed(std::int32_t seconds) {
  if (seconds < -18 * 3600 || seconds > 18 * 3600) return std::nullopt;
  // The sign is printed separately, so hours and minutes come from the magnitude: -12600 gives 3
  // and 30, hence "GMT-03:30".
  std::int32_t magnitude = seconds < 0 ? -seconds : seconds;
  char id[32];
  std::snprintf(id, sizeof id, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                magnitude % 3600 / 60);
  return TimeZone(wrap(new icu::SimpleTimeZone(seconds * 1000, icu::UnicodeString(id))));
}

TimeZone TimeZone::current() {
  icu::TimeZone* zone = icu::TimeZone::detectHostTimeZone();
  if (zone == nullptr) return utc();
  icu::UnicodeString got;
  zone->getID(got);
  if (got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) {
    // Not yet handed to wrap(), so still owned here.
    delete zone;
    return utc();
  }
  return TimeZone(wrap(zone));
}

std::string TimeZone::identifier() const {
  icu::UnicodeString id;
  impl_->zone->getID(id);
  return utf8(id);
}

std::int32_t TimeZone::secondsFromGMT(Date date) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0;
  int32_t dst = 0;
  // ICU counts in milliseconds, and false marks the date as UTC rather than local wall time.
  // Berlin in summer yields 3600000 for both raw and dst, returned as 7200.
  impl_->zone->getOffset(date * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return impl_->zone->getRawOffset() / 1000;
  return (raw + dst) / 1000;
}

bool operator==(const TimeZone& a, const TimeZone& b) {
  // Copies share one Impl, so this spares them ICU's comparison of the zones.
  if (a.impl_ == b.impl_) return true;
  return *a.impl_->zone == *b.impl_->zone;
}

}  // namespace ovra
