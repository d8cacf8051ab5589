// Rhythm: the user's nine personal thresholds: after how many days a task in
// progress deserves attention or counts as stuck, after how many days a
// queued task is stale, how long triage puts a stuck or stale task aside, and
// the hours of the morning and evening rituals and of the working day.
//
// The fields store any integers unchecked; `validated()` brings each into its
// range. Durations derived from day counts are fixed 86400-second days,
// computed as doubles so that no unvalidated count can overflow.
//
// "rhythm.json" in the shared root holds one JSON object with the nine field
// names as keys and integers as values. Reading takes each key when present;
// a missing key or a null value takes the standard value; a value of another
// type (or a number that is not a whole 64-bit integer) fails the whole
// reading. What is read is always validated. The file is written by the
// standard encoder, pretty-printed with sorted keys and no final line feed,
// always from the validated values.
#ifndef OVRA_BOARD_RHYTHM_H_
#define OVRA_BOARD_RHYTHM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace ovra {

class CodingReader;
class OpenFolder;
class JSONValue;

struct Rhythm {
  std::int64_t attentionDays = 3;
  std::int64_t stuckDays = 7;
  std::int64_t staleDays = 30;
  std::int64_t keepStuckDays = 7;
  std::int64_t keepStaleDays = 30;
  std::int64_t morningHour = 5;
  std::int64_t eveningHour = 17;
  std::int64_t workStartHour = 9;
  std::int64_t workEndHour = 18;

  struct ClosedRange {
    std::int64_t lowerBound;
    std::int64_t upperBound;
    constexpr bool contains(std::int64_t n) const { return n >= lowerBound && n <= upperBound; }
  };

  static constexpr std::string_view fileName = "rhythm.json";
  static constexpr ClosedRange dayRange{1, 90};
  static constexpr ClosedRange hourRange{0, 23};
  static constexpr double secondsPerDay = 86400;

  // The standard values: 3, 7, 30, 7, 30 days; hours 5, 17, 9, 18.
  static Rhythm standard() { return Rhythm{}; }

  // Each field brought into its range, in this order (later rules use the
  // earlier results): stuckDays into 2 ... 90; attentionDays at least 1 and
  // below stuckDays; staleDays, keepStuckDays, keepStaleDays into 1 ... 90;
  // eveningHour into 1 ... 23; morningHour at least 0 and below eveningHour;
  // workEndHour into 1 ... 23; workStartHour at least 0 and below workEndHour.
  Rhythm validated() const;

  // Durations in seconds: the day counts times 86400.
  double attention() const { return static_cast<double>(attentionDays) * secondsPerDay; }
  double stuck() const { return static_cast<double>(stuckDays) * secondsPerDay; }
  double stale() const { return static_cast<double>(staleDays) * secondsPerDay; }
  double keepStuck() const { return static_cast<double>(keepStuckDays) * secondsPerDay; }
  double keepStale() const { return static_cast<double>(keepStaleDays) * secondsPerDay; }

  // The path of "rhythm.json" in `folder`.
  static std::string url(std::string_view folder);

  // The rhythm stored in `folder`, validated. Never fails: a missing or
  // unreadable file (a link at its name among them), or contents that do not
  // read as a rhythm, give the standard rhythm.
  static Rhythm load(const OpenFolder& folder);

  // Writes validated() to "rhythm.json" in `folder` atomically. Throws
  // FileError only; on failure the file keeps its former contents.
  void save(const OpenFolder& folder) const;

  // The JSON object of the nine fields (as stored; save() encodes validated()).
  JSONValue json() const;
  // The file's text for this rhythm's validated values.
  std::string encoded() const;
  // Reads a rhythm as described above, validated. Throws DecodingError.
  static Rhythm decode(const CodingReader& reader);
  // Reads file contents; absent when they do not read as a rhythm.
  static std::optional<Rhythm> fromBytes(std::string_view bytes);

  friend bool operator==(const Rhythm&, const Rhythm&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_RHYTHM_H_
