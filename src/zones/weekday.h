// Weekday: the seven days of the week, ordered Monday first, with the names
// under which schedules store them ("mon" ... "sun") and their numbers in the
// platform calendar (1 = Sunday ... 7 = Saturday).
//
// A value like an enumeration case; pure, never fails.
#ifndef OVRA_ZONES_WEEKDAY_H_
#define OVRA_ZONES_WEEKDAY_H_

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>

namespace ovra {

class Weekday {
 public:
  // In declaration order, which is the order of the type: mon < ... < sun.
  enum Case { mon, tue, wed, thu, fri, sat, sun };

  constexpr Weekday(Case c) : case_(c) {}  // NOLINT: implicit, as an enum case

  // The day whose stored name equals the text exactly (case-sensitive).
  static std::optional<Weekday> fromRawValue(std::string_view text);
  // 1 gives sun, 2 ... 7 give mon ... sat; any other number gives absent.
  static std::optional<Weekday> fromCalendarWeekday(int number);

  // The seven days, mon first.
  static const std::array<Weekday, 7>& allCases();
  // mon ... fri.
  static const std::set<Weekday>& workdays();

  constexpr Case value() const { return case_; }
  // The stored name, "mon" ... "sun".
  std::string_view rawValue() const;
  // 0 for mon ... 6 for sun.
  constexpr int index() const { return static_cast<int>(case_); }
  // The platform calendar's number of the day: (index + 1) mod 7 + 1.
  constexpr int calendarWeekday() const { return (index() + 1) % 7 + 1; }

  friend constexpr bool operator==(Weekday a, Weekday b) { return a.case_ == b.case_; }
  friend constexpr auto operator<=>(Weekday a, Weekday b) { return a.case_ <=> b.case_; }

 private:
  Case case_;
};

}  // namespace ovra

template <>
struct std::hash<ovra::Weekday> {
  std::size_t operator()(ovra::Weekday d) const noexcept { return static_cast<std::size_t>(d.index()); }
};

#endif  // OVRA_ZONES_WEEKDAY_H_
