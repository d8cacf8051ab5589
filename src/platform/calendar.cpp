/*
 * Answers calendar questions (the fields of a moment, date arithmetic, day, week and month spans)
 * in a Calendar's own zone and week rules by driving ICU. A Date counts seconds and ICU counts
 * milliseconds; setTime and timeOf convert between them and turn away moments outside the usable
 * range. The methods share one ICU calendar per thread, which OVRA_CAL resets on each use, so a
 * method must take its result out before calling another that uses it. The span methods are built
 * from startOfDay and the adding methods.
 */
#include "platform/calendar.h"

#include "platform/time_zone_impl.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace ovra {


namespace {

// Serves both the weekday number (1 is Sunday, as in ICU) and the minimum days in the first week,
// which share the range 1 to 7.
int clampDay(int value) { return std::clamp(value, 1, 7); }

// ICU's usable range of moments, in seconds; a little inside its own limits
// so that field arithmetic near the ends never overflows.
constexpr double kMaxSeconds = 1.0e14;

bool inRange(Date date) { return std::isfinite(date) && std::fabs(date) <= kMaxSeconds; }

// One ICU calendar per thread, reused across calls: creating one loads locale
// data and costs far more than any single question asked of it. It is set
// to the asking Calendar's zone and week rules before every use and pins the
// zone it holds, so a zone's identity can never be confused with a freed one.
class CalendarScratch {
 public:
  static icu::Calendar& forCalendar(const Calendar& calendar,
                                    const std::shared_ptr<const TimeZone::Impl>& zone) {
    thread_local CalendarScratch scratch;
    if (!scratch.calendar_) {
      UErrorCode status = U_ZERO_ERROR;
      // The ICU constructor takes ownership of the zone it is given, hence the clone; setTimeZone
      // below makes its own copy.
      scratch.calendar_ = std::make_unique<icu::GregorianCalendar>(
          zone->zone->clone(), icu::Locale("en_US_POSIX"), status);
      // Proleptic Gregorian: the Gregorian rules hold for every year, as ISO
      // 8601 dates assume, with no switch to the Julian calendar in 1582.
      scratch.calendar_->setGregorianChange(U_DATE_MIN, status);
      scratch.zone_ = zone;
    } else if (scratch.zone_ != zone) {
      scratch.calendar_->setTimeZone(*zone->zone);
      scratch.zone_ = zone;
    }
    icu::Calendar& cal = *scratch.calendar_;
    cal.setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(calendar.firstWeekday()));
    cal.setMinimalDaysInFirstWeek(static_cast<uint8_t>(calendar.minimumDaysInFirstWeek()));
    // Lenient fields roll over instead of failing, which isValidDate relies on to detect days that
    // do not exist.
    cal.setLenient(true);
    // With a clock change from 02:00 to 03:00, a requested 02:30 becomes 03:00, the first valid
    // moment after the gap. A wall time that occurs twice means its first occurrence.
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // Drops the fields of the previous use, so those a caller leaves unset, such as the minutes in
    // isValidDate, take ICU's defaults and not stale values.
    cal.clear();
    return cal;
  }

 private:
  std::unique_ptr<icu::GregorianCalendar> calendar_;
  std::shared_ptr<const TimeZone::Impl> zone_;
};

std::optional<Date> timeOf(icu::Calendar& cal) {
  UErrorCode status = U_ZERO_ERROR;
  UDate millis = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  Date date = millis / 1000.0;
  if (!inRange(date)) return std::nullopt;
  return date;
}

bool setTime(icu::Calendar& cal, Date date) {
  if (!inRange(date)) return false;
  UErrorCode status = U_ZERO_ERROR;
  // Floor rounds towards the past before 1970 as well: -0.0005 s becomes -1 ms, not 0.
  cal.setTime(std::floor(date * 1000.0), status);
  return U_SUCCESS(status);
}

// A failed read gives 0, the same as a genuine zero field.
int32_t field(icu::Calendar& cal, UCalendarDateFields f) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t v = cal.get(f, status);
  return U_SUCCESS(status) ? v : 0;
}

// Where a clock change skips midnight, the skipped-time option turns this into the first moment of
// the day, such as 01:00.
void setMidnight(icu::Calendar& cal) {
  cal.set(UCAL_HOUR_OF_DAY, 0);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
}

}  // namespace

#define OVRA_CAL CalendarScratch::forCalendar(*this, zone_.impl_)

Calendar::Calendar(TimeZone zone, int firstWeekday, int minimumDaysInFirstWeek)
    : zone_(std::move(zone)),
      firstWeekday_(clampDay(firstWeekday)),
      minimumDays_(clampDay(minimumDaysInFirstWeek)) {}

Calendar Calendar::current() {
  return Calendar(TimeZone::current(), firstWeekday(icu::Locale::getDefault().getName()));
}

int Calendar::firstWeekday(std::string_view localeIdentifier) {
  std::string id(localeIdentifier);
  icu::Locale locale(id.c_str());
  if (locale.isBogus()) return 1;
  UErrorCode status = U_ZERO_ERROR;
  // Only the locale's week rules are read here, so any zone will do; createInstance takes
  // ownership of the clone.
  std::unique_ptr<icu::Calendar> cal(
      icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
  if (U_FAILURE(status) || !cal) return 1;
  return clampDay(cal->getFirstDayOfWeek(status));
}

DateFields Calendar::fields(Date date) const {
  icu::Calendar& cal = OVRA_CAL;
  DateFields out;
  // A moment out of range yields the default DateFields, not an error.
  if (!setTime(cal, date)) return out;
  // The extended year runs through zero (0 is 1 BC), so no era field is needed.
  out.year = field(cal, UCAL_EXTENDED_YEAR);
  // ICU counts months from 0, callers from 1.
  out.month = field(cal, UCAL_MONTH) + 1;
  out.day = field(cal, UCAL_DATE);
  out.hour = field(cal, UCAL_HOUR_OF_DAY);
  out.minute = field(cal, UCAL_MINUTE);
  out.second = field(cal, UCAL_SECOND);
  out.millisecond = field(cal, UCAL_MILLISECOND);
  out.weekday = field(cal, UCAL_DAY_OF_WEEK);
  return out;
}

int Calendar::weekday(Date date) const { return fields(date).weekday; }

bool Calendar::isValidDate(std::int32_t year, std::int32_t month, std::int32_t day) const {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // A million years is about 3.2e13 seconds, well inside kMaxSeconds.
  if (year < -1000000 || year > 1000000) return false;
  // Built leniently at noon and read back: a day that does not exist (the
  // 30th of February, a day a zone skipped) moves and no longer matches.
  icu::Calendar& cal = OVRA_CAL;
  cal.set(UCAL_EXTENDED_YEAR, year);
  cal.set(UCAL_MONTH, month - 1);
  cal.set(UCAL_DATE, day);
  cal.set(UCAL_HOUR_OF_DAY, 12);
  UErrorCode status = U_ZERO_ERROR;
  // Resolving the fields to a moment normalizes them: 30 February 2023 reads back as 2 March and
  // fails the match below.
  cal.getTime(status);
  if (U_FAILURE(status)) return false;
  return field(cal, UCAL_EXTENDED_YEAR) == year && field(cal, UCAL_MONTH) == month - 1 &&
         field(cal, UCAL_DATE) == day;
}

std::optional<Date> Calendar::date(std::int32_t year, std::int32_t month, std::int32_t day,
                                   std::int32_t hour, std::int32_t minute,
                                   std::int32_t second) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  if (!isValidDate(year, month, day)) return std::nullopt;
  // Fetched only after isValidDate, which uses the same calendar and leaves its noon in it; the
  // fetch clears that.
  icu::Calendar& cal = OVRA_CAL;
  cal.set(UCAL_EXTENDED_YEAR, year);
  cal.set(UCAL_MONTH, month - 1);
  cal.set(UCAL_DATE, day);
  cal.set(UCAL_HOUR_OF_DAY, hour);
  cal.set(UCAL_MINUTE, minute);
  cal.set(UCAL_SECOND, second);
  cal.set(UCAL_MILLISECOND, 0);
  return timeOf(cal);
}

Date Calendar::startOfDay(Date date) const {
  icu::Calendar& cal = OVRA_CAL;
  // Out of range, the date comes back unchanged, which is why the interval methods check the range
  // themselves first.
  if (!setTime(cal, date)) return date;
  setMidnight(cal);
  return timeOf(cal).value_or(date);
}

std::optional<Date> Calendar::addingDays(std::int64_t days, Date date) const {
  if (days < std::numeric_limits<int32_t>::min() || days > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  icu::Calendar& cal = OVRA_CAL;
  if (!setTime(cal, date)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Adds calendar days, not 24-hour blocks: the wall-clock time is kept across a clock change.
  cal.add(UCAL_DATE, static_cast<int32_t>(days), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::optional<Date> out = timeOf(cal);
  // For 10.00025 s the addition runs from 10.000 s, and 0.00025 s is put back here.
  if (out) *out += date - std::floor(date * 1000.0) / 1000.0;  // keep sub-millisecond part
  return out;
}

std::optional<Date> Calendar::addingMonths(std::int64_t months, Date date) const {
  if (months < std::numeric_limits<int32_t>::min() ||
      months > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  icu::Calendar& cal = OVRA_CAL;
  if (!setTime(cal, date)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU pins the day to the length of the target month: 31 January plus one month is the last day
  // of February.
  cal.add(UCAL_MONTH, static_cast<int32_t>(months), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::optional<Date> out = timeOf(cal);
  if (out) *out += date - std::floor(date * 1000.0) / 1000.0;
  return out;
}

std::optional<Date> Calendar::bySettingTime(std::int32_t hour, std::int32_t minute,
                                            std::int32_t second, Date date) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  icu::Calendar& cal = OVRA_CAL;
  if (!setTime(cal, date)) return std::nullopt;
  cal.set(UCAL_HOUR_OF_DAY, hour);
  cal.set(UCAL_MINUTE, minute);
  cal.set(UCAL_SECOND, second);
  cal.set(UCAL_MILLISECOND, 0);
  // Taken out before startOfDay below resets the shared calendar.
  std::optional<Date> out = timeOf(cal);
  if (!out) return std::nullopt;
  // Searching forward from the start of the day never lands before it.
  Date start = startOfDay(date);
  if (*out < start) return std::nullopt;
  return out;
}

std::optional<DateInterval> Calendar::dayInterval(Date date) const {
  if (!inRange(date)) return std::nullopt;
  Date start = startOfDay(date);
  std::optional<Date> next = addingDays(1, start);
  if (!next) return std::nullopt;
  // If midnight was skipped and the day began at 01:00, one day later is 01:00 too; this brings
  // the end back to 00:00.
  Date end = startOfDay(*next);
  return DateInterval{start, end - start};
}

std::optional<DateInterval> Calendar::weekInterval(Date date) const {
  if (!inRange(date)) return std::nullopt;
  Date day = startOfDay(date);
  // Adding 7 keeps the remainder from going negative: with Monday (2) first, a Sunday (1) gives (1
  // - 2 + 7) % 7 = 6 days back.
  int back = (weekday(day) - firstWeekday_ + 7) % 7;
  std::optional<Date> first = addingDays(-back, day);
  if (!first) return std::nullopt;
  Date start = startOfDay(*first);
  std::optional<Date> next = addingDays(7, start);
  if (!next) return std::nullopt;
  return DateInterval{start, startOfDay(*next) - start};
}

std::optional<DateInterval> Calendar::monthInterval(Date date) const {
  if (!inRange(date)) return std::nullopt;
  DateFields f = fields(date);
  // The parameter hides the method of the same name, hence this->.
  std::optional<Date> start = this->date(f.year, f.month, 1);
  if (!start) return std::nullopt;
  std::optional<Date> next = addingMonths(1, *start);
  if (!next) return std::nullopt;
  Date end = startOfDay(*next);
  return DateInterval{*start, end - *start};
}

std::optional<std::int64_t> Calendar::daysBetween(Date from, Date to) const {
  if (!inRange(from) || !inRange(to)) return std::nullopt;
  icu::Calendar& cal = OVRA_CAL;
  if (!setTime(cal, from)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Counts whole days only, negative when `to` is earlier: Monday 10:00 to Tuesday 09:00 is 0. The
  // call also moves the calendar, so its fields no longer stand for `from`.
  int32_t days = cal.fieldDifference(std::floor(to * 1000.0), UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  return days;
}

bool Calendar::canPlace(Date date) { return inRange(date); }

#undef OVRA_CAL

}  // namespace ovra
