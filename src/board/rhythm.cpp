/*
 * Reads, corrects and writes the nine thresholds as JSON. One table ties each key to its field,
 * and both json() and decode() loop over it, so the two directions cannot drift apart in their
 * keys. Reading goes from load() through fromBytes() to decode() and ends in validated(); writing
 * passes through validated() before the text is made.
 */
#include "board/rhythm.h"

#include <algorithm>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "platform/open_folder.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

struct Field {
  std::string_view key;
  std::int64_t Rhythm::*member;
};

// Sorted by key: the order the file lists them in.
constexpr Field kFields[] = {
    {"attentionDays", &Rhythm::attentionDays}, {"eveningHour", &Rhythm::eveningHour},
    {"keepStaleDays", &Rhythm::keepStaleDays}, {"keepStuckDays", &Rhythm::keepStuckDays},
    {"morningHour", &Rhythm::morningHour},     {"staleDays", &Rhythm::staleDays},
    {"stuckDays", &Rhythm::stuckDays},         {"workEndHour", &Rhythm::workEndHour},
    {"workStartHour", &Rhythm::workStartHour},
};

// `value` at least `low` and below `above`.
std::int64_t below(std::int64_t value, std::int64_t low, std::int64_t above) {
  // Needs low < above; otherwise the cap would give a value under low. With low 1 and above 7, 10
  // becomes 6 and -3 becomes 1.
  value = std::max(value, low);
  return value >= above ? above - 1 : value;
}

}  // namespace

Rhythm Rhythm::validated() const {
  Rhythm r = *this;
  // The lower bound is 2, not 1, so that attentionDays still has room below it. A stuckDays of 1
  // with an attentionDays of 5 becomes 2 and 1.
  r.stuckDays = std::clamp<std::int64_t>(r.stuckDays, 2, dayRange.upperBound);
  r.attentionDays = below(r.attentionDays, dayRange.lowerBound, r.stuckDays);
  for (std::int64_t Rhythm::*m : {&Rhythm::staleDays, &Rhythm::keepStuckDays, &Rhythm::keepStaleDays})
    r.*m = std::clamp(r.*m, dayRange.lowerBound, dayRange.upperBound);
  // Starts at 1 for the same reason: morningHour needs at least hour 0 below it.
  r.eveningHour = std::clamp<std::int64_t>(r.eveningHour, 1, hourRange.upperBound);
  r.morningHour = below(r.morningHour, hourRange.lowerBound, r.eveningHour);
  r.workEndHour = std::clamp<std::int64_t>(r.workEndHour, 1, hourRange.upperBound);
  r.workStartHour = below(r.workStartHour, hourRange.lowerBound, r.workEndHour);
  return r;
}

std::string Rhythm::url(std::string_view folder) { return joinPath(folder, fileName); }

JSONValue Rhythm::json() const {
  JSONObject object;
  for (const Field& f : kFields) object.set(f.key, JSONValue(this->*f.member));
  return JSONValue(std::move(object));
}

std::string Rhythm::encoded() const {
  JSONEncodeOptions options;
  options.pretty = true;
  options.sortedKeys = true;
  return encodeJSON(validated().json(), options);
}

// Validation waits until all keys are read, since the paired rules need both values: a file with
// only stuckDays 2 keeps the standard attentionDays 3, which is then lowered to 1.
Rhythm Rhythm::decode(const CodingReader& reader) {
  Rhythm r = standard();
  for (const Field& f : kFields)
    if (std::optional<std::int64_t> v = reader.optionalInteger(f.key)) r.*f.member = *v;
  return r.validated();
}

std::optional<Rhythm> Rhythm::fromBytes(std::string_view bytes) {
  try {
    const JSONValue value = decodeJSON(bytes);
    return decode(CodingReader(value));
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

Rhythm Rhythm::load(const OpenFolder& folder) {
  const std::optional<std::string> bytes = folder.readLeniently(fileName);
  if (!bytes) return standard();
  return fromBytes(*bytes).value_or(standard());
}

void Rhythm::save(const OpenFolder& folder) const {
  // Nine small whole numbers always encode; only the file write can fail.
  folder.write(std::string(fileName), encoded());
}

}  // namespace ovra
