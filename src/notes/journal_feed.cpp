// The feed's filters, search texts and its views by day and by task.
#include "notes/journal_feed.h"

#include <algorithm>

#include "platform/number_text.h"
#include "platform/text.h"
#include "platform/text_characters.h"

namespace ovra {
namespace {

// The order follows Filter and allFilters: rawValue() indexes by the enumerator's value and
// filter() turns a position back into a case, so index 2 is "overLimit" in all three. Reordering
// one alone would silently pair names with other filters.
constexpr std::array<std::string_view, 5> kFilterNames = {"all", "moves", "overLimit", "waiting",
                                                          "comments"};

std::string numberText(double number) {
  std::string text = numtext::shortest(number);
  // A whole number such as 3 comes without any of these characters and becomes "3.0". A text with
  // a point or an exponent, or the letters of inf or nan, stays as it is.
  if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
  return text;
}

// The part of an entry's search text after its title, when its kind has one.
std::optional<std::string> kindText(const JournalFeed::Kind& kind) {
  using Feed = JournalFeed;
  if (const auto* k = std::get_if<Feed::Renamed>(&kind)) return k->from;
  if (const auto* k = std::get_if<Feed::Waiting>(&kind)) return k->what;
  if (const auto* k = std::get_if<Feed::Commented>(&kind)) return k->text;
  // Empty rather than absent, so the search text of a move without a reason is its title and a
  // trailing space.
  if (const auto* k = std::get_if<Feed::Moved>(&kind)) return k->reason.value_or("");
  if (const auto* k = std::get_if<Feed::Changed>(&kind)) return searchText(k->value);
  if (const auto* k = std::get_if<Feed::Zone>(&kind)) return k->zone;
  return std::nullopt;
}

// Newest first; at one moment the higher number first.
bool newerEntry(const JournalFeed::Entry& a, const JournalFeed::Entry& b) {
  if (a.at != b.at) return a.at > b.at;
  return a.id > b.id;
}

}  // namespace

std::string searchText(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::boolean:
      return *value.boolean() ? "true" : "false";
    case JSONValue::Kind::number:
      return numberText(*value.number());
    case JSONValue::Kind::string:
      return *value.string();
    case JSONValue::Kind::array: {
      std::string out;
      for (std::size_t i = 0; i < value.array()->size(); ++i) {
        if (i > 0) out += ' ';
        // Nested arrays flatten through the recursion: [1, [true, "a"]] gives "1.0 true a". An
        // object or null adds no text but keeps its separating space.
        out += searchText((*value.array())[i]);
      }
      return out;
    }
    default:
      return "";
  }
}

std::string JournalFeed::Entry::searchText() const {
  // Handled before kindText(), which has no case for board notes; their empty title would
  // otherwise put a space in front of the text.
  if (const auto* noted = std::get_if<Noted>(&kind)) return noted->text;
  const std::optional<std::string> part = kindText(kind);
  if (!part) return title;
  return title + " " + *part;
}

std::string_view JournalFeed::rawValue(Filter filter) {
  return kFilterNames[static_cast<std::size_t>(filter)];
}

std::optional<JournalFeed::Filter> JournalFeed::filter(std::string_view raw) {
  for (std::size_t i = 0; i < kFilterNames.size(); ++i) {
    if (kFilterNames[i] == raw) return allFilters[i];
  }
  return std::nullopt;
}

bool JournalFeed::matches(Filter filter, const Kind& kind) {
  const auto* moved = std::get_if<Moved>(&kind);
  switch (filter) {
    case Filter::all:
      return true;
    case Filter::moves:
      return moved != nullptr;
    case Filter::overLimit:
      return moved != nullptr && moved->reason.has_value();
    case Filter::waiting:
      return (moved != nullptr && moved->to == Stage::waiting) ||
             std::holds_alternative<Waiting>(kind);
    case Filter::comments:
      return std::holds_alternative<Commented>(kind) || std::holds_alternative<Noted>(kind);
  }
  return false;
}

std::vector<JournalFeed::Day> JournalFeed::days(Filter filter, std::string_view search,
                                                const Calendar& calendar) const {
  const std::string_view query = text::trimWhitespaceAndNewlines(search);
  // A copy, because the method is const and day() and history() rely on the stored order. It also
  // lets the loop below move entries out.
  std::vector<Entry> sorted = entries;
  std::stable_sort(sorted.begin(), sorted.end(), newerEntry);
  std::vector<Day> out;
  for (Entry& entry : sorted) {
    if (!matches(filter, entry.kind)) continue;
    if (!query.empty() && !text::containsIgnoringCase(entry.searchText(), query)) continue;
    const Date date = calendar.startOfDay(entry.at);
    // The order is newest first, so entries of one day are neighbours and comparing with the last
    // day is enough. A day is opened only for an entry that passed both tests, so no day is empty.
    if (out.empty() || out.back().date != date) out.push_back(Day{date, {}});
    out.back().entries.push_back(std::move(entry));
  }
  return out;
}

std::vector<JournalFeed::Entry> JournalFeed::history(const UUID& task) const {
  std::vector<Entry> out;
  for (const Entry& entry : entries) {
    if (entry.itemID == task) out.push_back(entry);
  }
  return out;
}

JournalFeed::Day JournalFeed::day(Date containing, const Calendar& calendar) const {
  Day out{calendar.startOfDay(containing), {}};
  // Walks the stored order backwards without sorting by time, so this order can differ from that
  // of days() when events were not recorded chronologically.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (calendar.startOfDay(it->at) == out.date) out.entries.push_back(*it);
  }
  return out;
}

}  // namespace ovra
