/*
 * Turns JSON strings into moments, asking the process-wide memo first and parsing only on a miss.
 * The lock is taken separately for lookup and store, so two threads may parse the same text at
 * once; both then store their result under the same key.
 */
#include "timeline/moment_parser.h"

#include <utility>

#include "json/json_value.h"
#include "platform/iso8601.h"

namespace ovra {

std::optional<std::optional<Date>> MomentMemo::lookup(const TimeZone& zone,
                                                      const std::string& text) const {
  std::lock_guard lock(mutex_);
  if (!zone_ || !(*zone_ == zone)) return std::nullopt;
  auto found = dates_.find(text);
  if (found == dates_.end()) return std::nullopt;
  // The outer optional says whether the text is known, the inner one whether it was a date, so a
  // remembered failure is returned as a hit.
  return found->second;
}

void MomentMemo::store(const TimeZone& zone, const std::string& text, std::optional<Date> result) {
  std::lock_guard lock(mutex_);
  // The size is tested before inserting: with a limit of 2, a third text is still stored and the
  // fourth empties the memo first.
  if (!zone_ || !(*zone_ == zone) || dates_.size() > maxEntries_) {
    dates_.clear();
    zone_ = zone;
  }
  dates_[text] = result;
}

std::size_t MomentMemo::size() const {
  std::lock_guard lock(mutex_);
  return dates_.size();
}

MomentMemo& MomentMemo::shared() {
  static MomentMemo memo;
  return memo;
}

MomentParser::MomentParser() : MomentParser(TimeZone::current()) {}

MomentParser::MomentParser(TimeZone zone) : day_(std::move(zone)) {}

std::optional<Date> MomentParser::date(const JSONValue* value) const {
  const std::string* text = value ? value->string() : nullptr;
  if (!text) return std::nullopt;
  MomentMemo& memo = MomentMemo::shared();
  if (std::optional<std::optional<Date>> known = memo.lookup(timeZone(), *text)) return *known;
  std::optional<Date> result = parse(*text);
  memo.store(timeZone(), *text, result);
  return result;
}

bool MomentParser::isDay(const JSONValue* value) const {
  const std::string* text = value ? value->string() : nullptr;
  // Rejecting date-times here spares them a lookup and a parse.
  if (!text || text->find('T') != std::string::npos) return false;
  return date(value).has_value();
}

std::optional<Date> MomentParser::parse(std::string_view text) const {
  // parseMoment tries the whole-second form first, then the fractional one;
  // parseDay accepts only the strict four-two-two digit day.
  if (std::optional<Date> moment = iso8601::parseMoment(text)) return moment;
  return iso8601::parseDay(text, day_);
}

}  // namespace ovra
