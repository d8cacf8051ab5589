/*
 * Keeps a bounded, duplicate-free list of opened ids and converts it to and from JSON. Both ways
 * of reading a stored list pass through the normalising constructor, and note() keeps the same two
 * rules itself, so a lookup can stop at the first match. Encoding and decoding errors are caught
 * here and become empty results.
 */
#include "board/recent_opens.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/change.h"

namespace ovra {

RecentOpens::RecentOpens(std::vector<Entry> entries) {
  // Holds views, not copies: a short text may live inside the string object itself, so a
  // reallocation of entries_ would leave the views dangling.
  std::unordered_set<std::string_view> seen;
  entries_.reserve(std::min(entries.size(), capacity));
  for (Entry& entry : entries) {
    // Counts kept entries only, so duplicates use up no room.
    if (entries_.size() == capacity) break;
    if (seen.contains(entry.id)) continue;
    entries_.push_back(std::move(entry));
    // Views of kept ids stay valid: the reserve above holds every kept entry.
    seen.insert(entries_.back().id);
  }
}

RecentOpens RecentOpens::legacy(const std::vector<std::string>& ids) {
  std::vector<Entry> entries;
  entries.reserve(ids.size());
  for (const std::string& id : ids) entries.push_back({id, distantPast});
  return RecentOpens(std::move(entries));
}

RecentOpens RecentOpens::fromData(std::string_view data) {
  try {
    const JSONValue value = decodeJSON(data);
    const CodingReader reader(value);
    std::vector<Entry> entries;
    for (const CodingReader& element : reader.elements()) {
      Entry entry;
      entry.id = element.requiredString("id");
      // Must be the same strategy as in data(), or stored moments would shift on each round trip.
      entry.at = decodeDate(element.required("at"), DateStrategy::secondsSinceReferenceDate);
      entries.push_back(std::move(entry));
    }
    return RecentOpens(std::move(entries));
  } catch (const DecodingError&) {
    return RecentOpens();
  }
}

std::string RecentOpens::data() const {
  std::vector<JSONValue> array;
  array.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    JSONObject object;
    object.set("id", JSONValue(entry.id));
    object.set("at", encodeDate(entry.at, DateStrategy::secondsSinceReferenceDate));
    array.emplace_back(std::move(object));
  }
  try {
    return encodeJSON(JSONValue(std::move(array)));
  } catch (const EncodingError&) {
    return std::string();
  }
}

std::vector<std::string> RecentOpens::ids() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) out.push_back(entry.id);
  return out;
}

std::optional<Date> RecentOpens::openedAt(std::string_view id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return entry.at;
  }
  return std::nullopt;
}

void RecentOpens::note(std::string_view id, Date at) {
  // Removing the id first means that reopening a listed task in a full list leaves 60 entries,
  // whereas a new id makes 61 and pushes out the last.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.id == id; });
  entries_.insert(entries_.begin(), Entry{std::string(id), at});
  if (entries_.size() > capacity) entries_.resize(capacity);
}

}  // namespace ovra
