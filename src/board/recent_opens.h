// RecentOpens: which tasks the user opened last and when, newest first, as the
// small JSON document the main application stores.
//
// A value: each id at most once, at most `capacity` entries, newest first.
// Ids are the caller's texts and are not interpreted. Nothing here fails: a
// document that does not decode reads as an empty list, a list that cannot be
// encoded gives empty data.
//
// Stored form: a JSON array, one {"id": text, "at": number} per entry in list
// order, the moment as seconds since 2001-01-01T00:00:00Z with the fraction
// kept; written compact with keys in that order and "/" escaped. Readers find
// keys by name and ignore extra ones. The older form, a plain array of id
// texts, is read only through init(legacy) (decoding it as data gives none).
#ifndef OVRA_BOARD_RECENT_OPENS_H_
#define OVRA_BOARD_RECENT_OPENS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"

namespace ovra {

class RecentOpens {
 public:
  struct Entry {
    std::string id;
    Date at = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  static constexpr std::size_t capacity = 60;
  // The platform's distant past, 0001-01-01T00:00:00Z (Julian), in seconds
  // since 1970: the moment of entries read from the older form.
  static constexpr Date distantPast = -62135769600.0;

  RecentOpens() = default;
  // The entries normalised: the first entry of each id kept, later ones
  // dropped; then only the first `capacity`.
  explicit RecentOpens(std::vector<Entry> entries);
  // One entry per id of the older form, in order, all at distantPast;
  // normalised as above.
  static RecentOpens legacy(const std::vector<std::string>& ids);
  // The decoded document (normalised), or an empty list when it does not
  // decode in the stored form.
  static RecentOpens fromData(std::string_view data);

  // The stored form's bytes; empty when a moment cannot be encoded.
  std::string data() const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> ids() const;
  // The moment of the id's entry, else absent.
  std::optional<Date> openedAt(std::string_view id) const;

  // Records an open: every entry of the id goes, the new entry goes first, and
  // the list is cut to `capacity` from the end.
  void note(std::string_view id, Date at);

  friend bool operator==(const RecentOpens&, const RecentOpens&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_RECENT_OPENS_H_
